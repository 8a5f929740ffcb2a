/*
 * Talks to BlueZ over D-Bus to find a Bluetooth adapter, scan for BLE-MIDI devices, list them and
 * connect them. Requests whose outcome matters go through call, which turns an error reply into an
 * AppError; ending a scan and disconnecting are sent without waiting. start has to succeed first,
 * because it stores the adapter path that the power check and the scan address. Objects that BlueZ
 * adds or removes come back as devicesChanged, a hint to ask devices again.
 */
#include "features/playback/midi_input/bluez_ble_central.h"

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QMap>

#include "core/errors.h"
#include "core/log.h"

namespace md {
namespace {

const QString kService = QStringLiteral("org.bluez");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kAdapter = QStringLiteral("org.bluez.Adapter1");
const QString kDevice = QStringLiteral("org.bluez.Device1");

using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

// Registers the nested map types of a GetManagedObjects reply with Qt D-Bus. The static
// initialiser runs once, however many centrals are built.
void registerTypes() {
    static const bool once = [] {
        qDBusRegisterMetaType<InterfaceMap>();
        qDBusRegisterMetaType<ManagedObjects>();
        return true;
    }();
    Q_UNUSED(once);
}

// Lower case matches the spelling of kBleMidiServiceUuid, so a plain contains finds it. A device
// without the property gives an empty list.
QStringList uuidsOf(const QVariantMap& device) {
    QStringList out;
    for (const QString& u : device.value(QStringLiteral("UUIDs")).toStringList())
        out << u.toLower();
    return out;
}

}  // namespace

BluezBleCentral::BluezBleCentral(QDBusConnection bus, int pollMs)
    : bus_(std::move(bus)), pollMs_(pollMs) {
    registerTypes();
}

// Sends a message and suspends until the reply is there, without blocking the thread. D-Bus
// delivers failures, a time-out included, as a reply of type ErrorMessage, which is thrown here
// with its name and text.
Task<QDBusMessage> BluezBleCentral::call(QDBusMessage message, int timeoutMs) {
    if (!bus_.isConnected())
        throw AppError(kBluetoothUnavailable + QStringLiteral(" (no D-Bus bus)"));
    QDBusPendingCall pending = bus_.asyncCall(message, timeoutMs);
    co_await pending;
    const QDBusMessage reply = pending.reply();
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw AppError(reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
    co_return reply;
}

Task<> BluezBleCentral::start() {
    const QDBusMessage ask = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/"), kObjectManager, QStringLiteral("GetManagedObjects"));
    QDBusMessage reply;
    try {
        auto asking = call(ask);
        reply = co_await std::move(asking);
    } catch (const AppError& e) {
        throw AppError(kBluetoothUnavailable + QStringLiteral(" (") + e.message() +
                       QStringLiteral(")"));
    }
    // A reply without arguments gives an invalid variant and so an empty map, which ends in the
    // "no adapter" error below.
    const auto objects = qdbus_cast<ManagedObjects>(reply.arguments().value(0));
    // Object paths sort, so the first adapter is hci0 when there is one.
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        if (!it.value().contains(kAdapter)) continue;
        adapter_ = it.key().path();
        break;
    }
    if (adapter_.isEmpty()) throw AppError(kBluetoothUnavailable + QStringLiteral(" (no adapter)"));
    // Connected only once an adapter is known, so a start that throws leaves no signal connected.
    // Both signals share one slot.
    bus_.connect(kService, QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesAdded"),
                 this, SLOT(onInterfacesChanged(QDBusMessage)));
    bus_.connect(kService, QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesRemoved"),
                 this, SLOT(onInterfacesChanged(QDBusMessage)));
    log::write(QStringLiteral("MidiInput"), QStringLiteral("Bluetooth adapter ") + adapter_);
}

Task<> BluezBleCentral::waitUntilPowered() {
    // The caller gives up after its own time-out; this ends a little later
    // so a wait nobody follows does not poll for ever.
    for (int asked = 0; asked * pollMs_ < 15000; ++asked) {
        QDBusMessage ask = QDBusMessage::createMethodCall(
            kService, adapter_, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        ask << kAdapter << QStringLiteral("Powered");
        auto asking = call(ask);
        const QDBusMessage reply = co_await std::move(asking);
        // Properties.Get wraps the value in a D-Bus variant, so the bool has to be unwrapped
        // first.
        if (qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant().toBool()) co_return;
        // One pause for each "not powered" answer: at the default 250 ms the loop asks at most 60
        // times, as 60 * 250 reaches 15000. Time spent waiting for replies is not counted.
        auto waiting = delay(pollMs_);
        co_await std::move(waiting);
    }
    throw AppError(QStringLiteral("The Bluetooth adapter did not power on."));
}

Task<> BluezBleCentral::startScanning() {
    // The filter goes out and is confirmed before StartDiscovery, so the scan begins already
    // limited to low-energy devices with the MIDI service.
    QDBusMessage filter = QDBusMessage::createMethodCall(kService, adapter_, kAdapter,
                                                         QStringLiteral("SetDiscoveryFilter"));
    QVariantMap options;
    options.insert(QStringLiteral("UUIDs"), QStringList{kBleMidiServiceUuid});
    options.insert(QStringLiteral("Transport"), QStringLiteral("le"));
    filter << options;
    auto filtering = call(filter);
    co_await std::move(filtering);
    const QDBusMessage start = QDBusMessage::createMethodCall(kService, adapter_, kAdapter,
                                                              QStringLiteral("StartDiscovery"));
    auto starting = call(start);
    co_await std::move(starting);
}

void BluezBleCentral::stopScanning() {
    // Without an adapter path there is no object to send the request to.
    if (!started()) return;
    const QDBusMessage stop = QDBusMessage::createMethodCall(kService, adapter_, kAdapter,
                                                             QStringLiteral("StopDiscovery"));
    // Nothing waits for it; a scan that already ended answers with an error.
    bus_.asyncCall(stop);
}

Task<QList<MidiDevice>> BluezBleCentral::devices() {
    QList<MidiDevice> out;
    if (!started()) co_return out;
    const QDBusMessage ask = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/"), kObjectManager, QStringLiteral("GetManagedObjects"));
    auto asking = call(ask);
    const QDBusMessage reply = co_await std::move(asking);
    const auto objects = qdbus_cast<ManagedObjects>(reply.arguments().value(0));
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const QVariantMap device = it.value().value(kDevice);
        // Objects without the Device1 interface, such as the adapter itself, give an empty map and
        // are skipped.
        if (device.isEmpty() || !uuidsOf(device).contains(kBleMidiServiceUuid)) continue;
        // The first non-empty of Alias, Name and Address is shown, so a device with neither alias
        // nor name is listed under its address.
        QString name = device.value(QStringLiteral("Alias")).toString();
        if (name.isEmpty()) name = device.value(QStringLiteral("Name")).toString();
        if (name.isEmpty()) name = device.value(QStringLiteral("Address")).toString();
        // The object path serves as the id because connectDevice and disconnectDevice address the
        // device by it. The type "BLE" makes isBluetooth true, which keeps these devices out of
        // the automatic connection of wired ones.
        out << MidiDevice{it.key().path(), name, QStringLiteral("BLE"),
                          device.value(QStringLiteral("Connected")).toBool()};
    }
    co_return out;
}

Task<> BluezBleCentral::connectDevice(QString path) {
    const QDBusMessage connect =
        QDBusMessage::createMethodCall(kService, path, kDevice, QStringLiteral("Connect"));
    // Connecting over the air can be slow, so this call gets 30 s in place of the usual 10.
    auto connecting = call(connect, 30000);
    co_await std::move(connecting);
    log::write(QStringLiteral("MidiInput"), QStringLiteral("Bluetooth device connected: ") + path);
}

void BluezBleCentral::disconnectDevice(const QString& path) {
    const QDBusMessage disconnect =
        QDBusMessage::createMethodCall(kService, path, kDevice, QStringLiteral("Disconnect"));
    // The reply is dropped, so a disconnect that fails is not reported to the caller.
    bus_.asyncCall(disconnect);
}

// The message is not read: any object added or removed counts, not only a MIDI keyboard, so a
// listener has to call devices to learn what changed.
void BluezBleCentral::onInterfacesChanged(const QDBusMessage&) {
    emit devicesChanged();
}

}  // namespace md
