// Bluetooth LE MIDI against a fake BlueZ on a private D-Bus daemon: the
// first adapter, its power, the filtered scan, the listing and the connect.
#include "features/playback/midi_input/bluez_ble_central.h"

#include <gtest/gtest.h>

#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include "core/errors.h"
#include "support/test_support.h"

namespace md {
namespace {

using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

const QString kAdapterPath = QStringLiteral("/org/bluez/hci0");
const QString kPianoPath = QStringLiteral("/org/bluez/hci0/dev_11_22_33_44_55_66");
const QString kWatchPath = QStringLiteral("/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF");

// A bus of our own, ended with the test.
class PrivateBus {
public:
    // Starts the daemon and waits for its address. The output can arrive in pieces, so it is
    // gathered until the line break that ends the address. False when the daemon does not start,
    // or prints no full line, within 5 s each.
    bool start() {
        // Without forking, the daemon stays the direct child of this QProcess, so killing it in
        // the destructor ends the bus. The address goes to descriptor 1, the standard output read
        // below.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(5000)) return false;
        return test::waitUntil(
            [&] {
                address_ += QString::fromLatin1(daemon_.readAllStandardOutput());
                return address_.contains(QLatin1Char('\n'));
            },
            5000);
    }
    // Qt keeps connections by name and hands back the existing one for a name already in use, so
    // client and server need different names. The destructor disconnects just the two names it
    // lists; a new one has to be added there.
    QDBusConnection connect(const QString& name) {
        return QDBusConnection::connectToBus(address_.trimmed(), name);
    }
    // Connections are dropped by name before the daemon is killed, so that they do not see their
    // bus vanish while still open.
    ~PrivateBus() {
        for (const QString& name : {QStringLiteral("bluez-server"), QStringLiteral("bluez-client")})
            QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished(3000);
    }

private:
    QProcess daemon_;
    QString address_;
};

// Just enough of org.bluez: one adapter, a watch always known, and a MIDI
// keyboard that turns up once discovery starts.
class FakeBluez : public QDBusVirtualObject {
public:
    bool powered = true;
    bool hasAdapter = true;
    bool discovering = false;
    QVariantMap filter;
    QStringList connected;
    QDBusConnection* bus = nullptr;

    QString introspect(const QString&) const override { return {}; }

    // Answers calls by interface and member. Each call gets a reply, an error for the ones not
    // known here, because a caller left without one would wait for the D-Bus time-out.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
        const QString call = m.interface() + QLatin1Char('.') + m.member();
        QDBusMessage reply;
        if (call == "org.freedesktop.DBus.ObjectManager.GetManagedObjects") {
            reply = m.createReply(QVariant::fromValue(objects()));
        } else if (call == "org.freedesktop.DBus.Properties.Get" && m.path() == kAdapterPath) {
            // Properties.Get returns a variant, so the bool has to be wrapped in a QDBusVariant.
            // The property's name is not looked at: any Get on the adapter is answered with
            // `powered`.
            reply = m.createReply(QVariant::fromValue(QDBusVariant(powered)));
        } else if (call == "org.bluez.Adapter1.SetDiscoveryFilter") {
            // The map arrives still marshalled, so it needs qdbus_cast to become a QVariantMap the
            // test can read.
            filter = qdbus_cast<QVariantMap>(m.arguments().value(0));
            reply = m.createReply();
        } else if (call == "org.bluez.Adapter1.StartDiscovery") {
            // Set before objects() is called below, which lists the keyboard only while
            // discovering; otherwise the signal would carry an empty map.
            discovering = true;
            reply = m.createReply();
            QDBusMessage added = QDBusMessage::createSignal(
                QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                QStringLiteral("InterfacesAdded"));
            added << QVariant::fromValue(QDBusObjectPath(kPianoPath))
                  << QVariant::fromValue(objects()[QDBusObjectPath(kPianoPath)]);
            // The reply goes first and the announcement after it. Returning here keeps the shared
            // send at the end from replying a second time.
            connection.send(reply);
            connection.send(added);
            return true;
        } else if (call == "org.bluez.Device1.Connect") {
            connected << m.path();
            reply = m.createReply();
        } else {
            reply = m.createErrorReply(QStringLiteral("org.bluez.Error.NotSupported"), call);
        }
        connection.send(reply);
        return true;
    }

    // Built afresh from the flags on each call, so a listing follows what the test and earlier
    // calls changed: no adapter, no keyboard before discovery, and Connected once Connect was
    // called on its path. The keyboard has an Alias and no Name, so its listed name has to come
    // from the alias.
    ManagedObjects objects() const {
        ManagedObjects out;
        if (hasAdapter)
            out[QDBusObjectPath(kAdapterPath)][QStringLiteral("org.bluez.Adapter1")] = {
                {QStringLiteral("Powered"), powered}};
        out[QDBusObjectPath(kWatchPath)][QStringLiteral("org.bluez.Device1")] = {
            {QStringLiteral("Name"), QStringLiteral("Watch")},
            {QStringLiteral("UUIDs"),
             QStringList{QStringLiteral("0000180d-0000-1000-8000-00805f9b34fb")}}};
        if (discovering)
            out[QDBusObjectPath(kPianoPath)][QStringLiteral("org.bluez.Device1")] = {
                {QStringLiteral("Alias"), QStringLiteral("Stage Keys")},
                {QStringLiteral("UUIDs"),
                 QStringList{QStringLiteral("03B80E5A-EDE8-4B33-A751-6CE34EC4C700")}},
                {QStringLiteral("Connected"), connected.contains(kPianoPath)}};
        return out;
    }
};

// The private bus with a client connection on it. `bus` is declared first and so destroyed last,
// after both connection objects. Without dbus-daemon installed the tests are skipped.
class BluezBleCentralTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "needs dbus-daemon";
        // The nested maps can be sent and read over D-Bus only once their types are registered, so
        // this comes before any call.
        qDBusRegisterMetaType<InterfaceMap>();
        qDBusRegisterMetaType<ManagedObjects>();
        ASSERT_TRUE(bus.start());
        client = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("bluez-client")));
        ASSERT_TRUE(client->isConnected());
    }
    // Left to each test, so that it can set the fake's flags first or run with no BlueZ on the
    // bus. A failed assertion here leaves only this function; the test that called it goes on.
    void serveBluez() {
        server = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("bluez-server")));
        ASSERT_TRUE(server->registerService(QStringLiteral("org.bluez")));
        // With SubPath one object answers for "/" and for the paths below it, so the adapter and
        // device paths need no registration of their own.
        ASSERT_TRUE(
            server->registerVirtualObject(QStringLiteral("/"), &bluez, QDBusConnection::SubPath));
    }

    PrivateBus bus;
    FakeBluez bluez;
    std::unique_ptr<QDBusConnection> server, client;
};

// Follows a whole session in the order a user meets it: start, wait for power, scan, list,
// connect. Each step changes the fake's state, which the next one depends on.
TEST_F(BluezBleCentralTest, TheScanListsTheMidiKeyboardAndConnectAsksBluezToConnectIt) {
    serveBluez();
    bluez.powered = false;
    BluezBleCentral central(*client, 20);
    test::run(central.start());
    EXPECT_EQ(central.adapterPath(), kAdapterPath);

    // Not powered yet: the wait goes on until it is.
    auto waiting = central.waitUntilPowered();
    // The condition never holds, so this simply lets 100 ms pass, time in which a wait that ended
    // too early would show.
    test::waitUntil([] { return false; }, 100);
    EXPECT_FALSE(waiting.isReady());
    bluez.powered = true;
    test::run(std::move(waiting));

    EXPECT_TRUE(test::run(central.devices()).isEmpty());  // the watch is no keyboard
    QSignalSpy changed(&central, &BluezBleCentral::devicesChanged);
    test::run(central.startScanning());
    EXPECT_EQ(bluez.filter.value("UUIDs").toStringList(), QStringList{kBleMidiServiceUuid});
    EXPECT_EQ(bluez.filter.value("Transport").toString(), "le");
    // The keyboard is announced after the reply to StartDiscovery, so the scan can have started
    // before the news arrives; listing without this wait could come too soon.
    ASSERT_TRUE(test::waitUntil([&] { return changed.count() > 0; }, 5000));

    const QList<MidiDevice> found = test::run(central.devices());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0], (MidiDevice{kPianoPath, "Stage Keys", "BLE", false}));
    EXPECT_TRUE(found[0].isBluetooth());

    test::run(central.connectDevice(kPianoPath));
    EXPECT_EQ(bluez.connected, QStringList{kPianoPath});
    // Listed again, because `found` is a copy from before the connect and still says false.
    EXPECT_TRUE(test::run(central.devices())[0].connected);
}

// Three reasons for start to fail: nobody owns the BlueZ name, the connection has no bus behind
// it, and BlueZ runs without an adapter. Each has to surface as an AppError, and a listing after a
// failed start is empty.
TEST_F(BluezBleCentralTest, WithoutBluezOrAnAdapterBluetoothIsNotAvailable) {
    BluezBleCentral absent(*client);
    try {
        test::run(absent.start());
        FAIL() << "started without BlueZ";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().startsWith("Bluetooth LE is not available."))
            << e.message().toStdString();
    }
    EXPECT_FALSE(absent.started());
    EXPECT_TRUE(test::run(absent.devices()).isEmpty());

    BluezBleCentral noBus(QDBusConnection(QStringLiteral("never-connected")));
    EXPECT_THROW(test::run(noBus.start()), AppError);

    // Set before BlueZ is served, so the central meets a service that answers but lists only the
    // watch.
    bluez.hasAdapter = false;
    serveBluez();
    BluezBleCentral noAdapter(*client);
    EXPECT_THROW(test::run(noAdapter.start()), AppError);
    EXPECT_FALSE(noAdapter.started());
}

}  // namespace
}  // namespace md
