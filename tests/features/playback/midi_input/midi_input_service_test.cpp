/*
 * Follows MIDI input from raw bytes to the events the program plays: packets are split into
 * channel messages, a facility gathers them and lists devices, and the service connects keyboards
 * and passes events on. The service is first driven over a fake facility whose failures are
 * switched on by flags, then over real RtMidi with a JACK server started for the test. The later
 * tests end, stall or wedge that server to check that a keyboard is let go or kept as it should be
 * and that no call waits for good. Tests that need jackd are skipped where it is not installed.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <cstring>
#include <optional>
#include <thread>

#include "core/errors.h"
#include "features/playback/midi_input/midi_input_service.h"
#include "features/playback/midi_input/midi_packet_parser.h"
#include "features/playback/midi_input/rtmidi_facility.h"
#include "support/jack_test_server.h"
#include "support/test_support.h"

namespace md {
namespace {

// Takes ints and casts each one, since values above 127, such as the status 0x90, would be
// narrowing errors in a braced list of signed chars.
QByteArray bytes(std::initializer_list<int> b) {
    QByteArray out;
    for (int v : b) out.append(char(v));
    return out;
}

// Each packet is parsed on its own: data bytes with no status before them give nothing, and a
// message cut short is dropped. Messages with one data byte get 0 as the second, so C3 05 becomes
// {0xC3, 5, 0}. A note-on with velocity 0 is passed on as it came, not turned into a note-off.
TEST(MidiPacketParser, ChannelMessagesOnly) {
    using E = MidiInputEvent;
    const struct {
        const char* name;
        QByteArray packet;
        std::vector<E> events;
    } cases[] = {
        {"note on and off", bytes({0x90, 60, 100, 0x80, 60, 0}), {{0x90, 60, 100}, {0x80, 60, 0}}},
        {"running status", bytes({60, 100}), {}},
        {"program change", bytes({0xC3, 5}), {{0xC3, 5, 0}}},
        {"incomplete", bytes({0x90, 60}), {}},
        {"sysex skipped", bytes({0xF0, 0x7E, 0x7F, 0xF7, 0x91, 64, 1}), {{0x91, 64, 1}}},
        {"clock skipped", bytes({0xF8, 0x90, 60, 100}), {{0x90, 60, 100}}},
        {"sustain and bend", bytes({0xB0, 64, 127, 0xE0, 0, 64}), {{0xB0, 64, 127}, {0xE0, 0, 64}}},
        {"velocity 0 kept", bytes({0x90, 60, 0}), {{0x90, 60, 0}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseMidiPacket(c.packet), c.events) << c.name;
}

// A keyboard flooding note messages while the window's thread is busy: what
// piled up reaches the window as one packet, in order, and past the limit
// whole messages are dropped with a log line instead of piling up for good.
TEST(RtMidiFacilityFlood, MessagesWaitingForTheWindowGoAsOnePacket) {
    // Messages are 3 bytes, so 100000 of them make 300000 bytes, all kept. In the second case the
    // limit is rounded down to whole messages by / 3 * 3: a limit of 1000 bytes would keep 999.
    struct Case {
        const char* what;
        int messages;
        qsizetype kept;  // bytes
    } cases[] = {
        {"a second of flood", 100000, 300000},
        {"more than the limit", 1500000, RtMidiFacility::kPendingLimit / 3 * 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RtMidiFacility facility(RtMidiFacility::Backend::Alsa, 1000,
                                QDBusConnection(QStringLiteral("no-bus")));
        QSignalSpy packets(&facility, &MidiDeviceFacility::packetReceived);
        test::LogCapture logs;
        std::thread keyboard([&] {
            for (int i = 0; i < c.messages; ++i) {
                const unsigned char note[3] = {0x90, static_cast<unsigned char>(i % 128), 100};
                facility.deliver(note, 3);
            }
        });
        // This thread runs no event loop until the keyboard's thread has finished, so everything
        // piles up and a single processEvents has to deliver it as one packet.
        keyboard.join();
        QCoreApplication::processEvents();
        ASSERT_EQ(packets.count(), 1);
        const QByteArray packet = packets.at(0).at(0).toByteArray();
        ASSERT_EQ(packet.size(), c.kept);
        // Samples every 4099th message. The step is a multiple of 3, so at + 1 is always a note
        // number, and 4099 % 128 is 3, so the expected notes run 0, 3, 6 and so on, and a shifted
        // or reordered stretch would show. Counting from the start also means that what is dropped
        // past the limit is the newest input, not the oldest.
        for (qsizetype at = 0; at < packet.size(); at += 3 * 4099)
            ASSERT_EQ(int(quint8(packet[at + 1])), int((at / 3) % 128)) << at;
        // 300000 < 300000 is false, so the first case must log nothing; only the second may report
        // a drop.
        const bool dropped = c.kept < qsizetype(c.messages) * 3;
        EXPECT_EQ(logs.contains(QStringLiteral("bytes of MIDI input dropped")), dropped)
            << logs.joined().toStdString();
    }
}

// Stands in for the MIDI system. The flags make single calls fail, the counters show which calls
// the service made, and `send` plays the part of the keyboard.
class FakeFacility final : public MidiDeviceFacility {
public:
    QList<MidiDevice> list;
    bool failListing = false, failConnect = false, failDisconnect = false;
    bool failBluetooth = false, bluetoothNeverPowers = false;
    int listings = 0, rxSubscriptions = 0;
    QStringList connects;

    Task<std::optional<QList<MidiDevice>>> devices() override {
        // Counted before the failure, so that a test can tell a listing that failed from one never
        // asked for.
        ++listings;
        if (failListing) throw AppError("no sequencer");
        // An explicit copy: GCC 12 moves from a member named in co_return.
        const QList<MidiDevice> copy = list;
        co_return copy;
    }
    // The device is taken by value: a coroutine keeps its parameters in its own frame, where a
    // reference could outlive what it refers to. On failure neither the log of connects nor the
    // list is changed.
    Task<> connectDevice(MidiDevice d) override {
        if (failConnect) throw AppError("busy");
        connects << d.id;
        for (auto& x : list)
            if (x.id == d.id) x.connected = true;
        co_return;
    }
    void disconnectDevice(const MidiDevice&) override {
        if (failDisconnect) throw AppError("gone");
    }
    Task<> startBluetoothCentral() override {
        if (failBluetooth) throw AppError("no adapter");
        co_return;
    }
    Task<> waitUntilBluetoothInitialized() override {
        while (bluetoothNeverPowers) co_await md::delay(20);
    }
    Task<> startBluetoothScanning() override { co_return; }
    void stopBluetoothScanning() override {}
    void subscribeReceivedData() override { ++rxSubscriptions; }
    void send(const QByteArray& b) { emit packetReceived(b); }
};

// One device of each kind that matters: wired and free, wired and already connected, and
// Bluetooth. The list is filled after the service is built, which is early enough because nothing
// is listed until a test calls start.
class MidiInputServiceTest : public ::testing::Test {
protected:
    MidiInputServiceTest() {
        midi->list = {{"usb", "USB Keys", "ALSA", false},
                      {"already", "Stage", "ALSA", true},
                      {"ble", "BLE Keys", "ble", false}};
    }
    std::shared_ptr<FakeFacility> midi = std::make_shared<FakeFacility>();
    // The 100 is the wait for Bluetooth in milliseconds; it appears as "0.1 s" in the message of
    // the Bluetooth test and keeps that test short.
    MidiInputService service{midi, 100};
    QSignalSpy notices{&service, &MidiInputService::setupChanged};
    QSignalSpy events{&service, &MidiInputService::events};
    test::LogCapture logs;
};

// Only "usb" is connected by the service. "already" counts as connected without being asked again,
// and "ble" is left alone, since Bluetooth keyboards are connected on request.
TEST_F(MidiInputServiceTest, StartConnectsWiredDevicesOnly) {
    test::run(service.start());
    EXPECT_EQ(midi->connects, QStringList{"usb"});
    EXPECT_TRUE(service.isSupported()) << logs.joined().toStdString();
    EXPECT_EQ(service.connectedIds(), (QSet<QString>{"usb", "already"}));
    ASSERT_TRUE(test::waitUntil([&] { return notices.count() >= 1; }));

    // A second start sends one more notice but must not subscribe again, or packets could be
    // delivered twice.
    const int before = int(notices.count());
    test::run(service.start());
    EXPECT_EQ(midi->rxSubscriptions, 1);
    EXPECT_TRUE(test::waitUntil([&] { return notices.count() == before + 1; }));

    // The event is queued, not handled inside the facility's signal: the count is still 0 when
    // send returns and becomes 1 once the event loop has run.
    midi->send(bytes({0x90, 60, 100}));
    EXPECT_EQ(events.count(), 0) << "delivered after the sender returns";
    ASSERT_TRUE(test::waitUntil([&] { return events.count() == 1; }));
    EXPECT_EQ(events.at(0).at(0).value<MidiInputEvent>(), (MidiInputEvent{0x90, 60, 100}));
}

// After a failed first listing the service stays unsupported: later listings are empty without
// asking the facility, a new start does not try again, and packets are ignored.
TEST_F(MidiInputServiceTest, ListingFailureIsFinal) {
    midi->failListing = true;
    test::run(service.start());
    EXPECT_FALSE(service.isSupported());
    EXPECT_TRUE(
        logs.contains("[MidiInput] MIDI is not supported on this device/platform: no sequencer"));
    const int listings = midi->listings;
    EXPECT_TRUE(test::run(service.listDevices()).isEmpty());
    test::run(service.start());
    EXPECT_EQ(midi->listings, listings);
    EXPECT_TRUE(service.connectedIds().isEmpty());
    midi->send(bytes({0x90, 60, 100}));
    // Events are delivered late, so 50 ms are allowed to pass before the count of 0 means
    // anything.
    test::waitUntil([] { return false; }, 50);
    EXPECT_EQ(events.count(), 0);
}

TEST_F(MidiInputServiceTest, ConnectAndDisconnectFailures) {
    test::run(service.start());
    // Lets the notice from start arrive first; otherwise it could be counted as one caused by the
    // failed connect.
    test::waitUntil([] { return false; }, 20);
    int before = int(notices.count());
    midi->failConnect = true;
    test::run(service.connect(midi->list[2]));
    EXPECT_FALSE(service.connectedIds().contains("ble"));
    EXPECT_TRUE(logs.contains("[MidiInput] connect failed: busy"));
    test::waitUntil([] { return false; }, 20);
    EXPECT_EQ(notices.count(), before);

    midi->failDisconnect = true;
    // Unlike a failed connect, a failed disconnect still changes the state: the keyboard is taken
    // as gone, its id is removed and one notice is sent.
    service.disconnect(midi->list[0]);
    EXPECT_FALSE(service.connectedIds().contains("usb"));
    EXPECT_TRUE(logs.contains("[MidiInput] disconnect failed: gone"));
    EXPECT_TRUE(test::waitUntil([&] { return notices.count() == before + 1; }));
}

// Bluetooth can fail outright or never power up. Both end the scan with a log line and mark only
// Bluetooth as unavailable; the service started before them keeps delivering wired input.
TEST_F(MidiInputServiceTest, BluetoothFailuresKeepWiredKeyboardsPlaying) {
    const struct {
        const char* name;
        bool fail, neverPowers;
        const char* log;
    } cases[] = {{"no adapter", true, false, "[MidiInput] BLE scan failed: no adapter"},
                 {"never powers", false, true,
                  "[MidiInput] BLE scan failed: Bluetooth did not start within 0.1 s"}};
    test::run(service.start());
    for (const auto& c : cases) {
        midi->failBluetooth = c.fail;
        midi->bluetoothNeverPowers = c.neverPowers;
        test::run(service.startBluetoothScan());
        EXPECT_TRUE(logs.contains(c.log)) << c.name << "\n" << logs.joined().toStdString();
        EXPECT_TRUE(service.isSupported()) << c.name;
        EXPECT_TRUE(service.bluetoothUnavailable()) << c.name;
        const int before = int(events.count());
        midi->send(bytes({0x90, 64, 90}));
        EXPECT_TRUE(test::waitUntil([&] { return events.count() == before + 1; })) << c.name;
    }
    // The wait that the service gave up on may still be looping on this flag; clearing it lets the
    // loop end.
    midi->bluetoothNeverPowers = false;
}

// Uses the facility the program itself would make, so the result depends on the machine: where a
// sequencer or server answers there is nothing to check and the test is skipped.
TEST(DefaultMidiFacility, NeitherSequencerNorServerMeansUnsupported) {
    test::LogCapture logs;
    MidiInputService service(makeDefaultMidiFacility());
    test::run(service.start());
    if (service.isSupported()) GTEST_SKIP() << "this machine has a MIDI sequencer or server";
    EXPECT_TRUE(logs.contains("[MidiInput] MIDI is not supported on this device/platform: "));
    EXPECT_TRUE(test::run(service.listDevices()).isEmpty());
}

// Real RtMidi over a JACK server of the test's own, with a virtual keyboard
// port on it and the program's JACK facility and service listening.
class RtMidiOverJack : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("jackd")).isEmpty())
            GTEST_SKIP() << "no jackd";
        // The server and its keyboard come before the facility and the service, so that the first
        // listing already finds the port.
        keyboard.emplace(QStringLiteral("melodrift-midi-test"), "Keyboard");
        if (!keyboard->open())
            GTEST_SKIP() << "the JACK server did not answer: "
                         << keyboard->serverOutput().toStdString();
        facility = std::make_shared<RtMidiFacility>(RtMidiFacility::Backend::Jack, 100);
        service = std::make_unique<MidiInputService>(facility);
        test::run(service->start());
    }
    // The service goes first, while the facility and keyboard it listens to are still there. After
    // a skipped SetUp it is null, and the reset does nothing.
    void TearDown() override { service.reset(); }

    std::optional<test::JackKeyboard> keyboard;
    std::shared_ptr<RtMidiFacility> facility;
    std::unique_ptr<MidiInputService> service;
};

TEST_F(RtMidiOverJack, VirtualPortFoundConnectedAndHeard) {
    QSignalSpy events(service.get(), &MidiInputService::events);
    EXPECT_TRUE(test::waitUntil([&] { return !service->connectedIds().isEmpty(); }, 5000));
    const std::vector<std::vector<unsigned char>> sent = {
        {0x90, 60, 100}, {0x80, 60, 0}, {0xB0, 64, 127}, {0xE0, 0, 64}};
    for (const auto& m : sent) keyboard->send(m);
    EXPECT_TRUE(test::waitUntil([&] { return events.count() == 4; }, 5000));
    // Bounded by both counts, so when too few or too many events arrive the test reports the
    // failed count above and does not read past either list.
    for (int i = 0; i < int(events.count()) && i < 4; ++i) {
        const auto e = events.at(i).at(0).value<MidiInputEvent>();
        EXPECT_EQ(e.status, sent[i][0]);
        EXPECT_EQ(e.data1, sent[i][1]);
    }
    keyboard->unplug();  // the port closes: a notice and fewer connected ids
    EXPECT_TRUE(test::waitUntil([&] { return service->connectedIds().isEmpty(); }, 5000));
    keyboard->endServer();
    // With the server gone, connecting is an error, not the end of the process.
    EXPECT_THROW(test::run(facility->connectDevice(MidiDevice{"keys", "keys", "JACK", false})),
                 AppError);
}

// The server ends while a keyboard is connected: the keyboard is let go (its
// client closed against the dead server) and the program goes on.
TEST_F(RtMidiOverJack, AServerThatEndsUnderAConnectedKeyboardLetsItGo) {
    // Asserted, because with no keyboard connected the wait below would succeed at once and prove
    // nothing.
    ASSERT_TRUE(test::waitUntil([&] { return !service->connectedIds().isEmpty(); }, 5000));
    keyboard->endServer();
    // A listing caught by the server's end can wait out the whole time-out.
    EXPECT_TRUE(test::waitUntil([&] { return service->connectedIds().isEmpty(); },
                                RtMidiFacility::kListingWaitMs + 5000));
}

// A server that stops answering for longer than a listing usually takes
// (seconds, on a loaded machine) keeps its keyboard: it still plays after.
TEST_F(RtMidiOverJack, AServerSlowToAnswerKeepsItsKeyboard) {
    ASSERT_TRUE(test::waitUntil([&] { return !service->connectedIds().isEmpty(); }, 5000));
    QSignalSpy events(service.get(), &MidiInputService::events);
    keyboard->stallServer(5000);
    EXPECT_TRUE(service->isSupported());
    // Being listed is not enough: a note pressed after the stall has to arrive, which shows that
    // the connection itself survived.
    keyboard->press(60);
    EXPECT_TRUE(test::waitUntil([&] { return events.count() >= 1; }, 10000));
    EXPECT_TRUE(service->isSupported());
    EXPECT_FALSE(service->connectedIds().isEmpty());
}

// Where a JACK server of that name takes its clients: the socket is there
// and listening, but nothing ever answers (a server wedged, or ending with
// its socket still open).
class WedgedJackServer {
public:
    // Makes the socket by hand. Listening without ever accepting is enough: the kernel completes a
    // client's connect, and the client then waits for an answer that does not come. If a step
    // fails, `fd_` stays or becomes -1 and listening() is false.
    explicit WedgedJackServer(const QString& name)
        : dir_(QStringLiteral("/dev/shm/jack-%1/%2").arg(::getuid()).arg(name)),
          pointed_(name.toUtf8()) {
        QDir().mkpath(dir_);
        const QByteArray path = QFile::encodeName(dir_ + QStringLiteral("/jack_0"));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path goes into a fixed array and needs a closing zero, which the zeroed struct
        // provides as long as one byte is left over; hence >= and not >.
        if (size_t(path.size()) >= sizeof(address.sun_path)) return;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The steps run left to right and stop at the first failure, so bind never sees a bad
        // descriptor; one opened before the failure is closed below.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(fd_, 8) != 0) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
        }
    }
    ~WedgedJackServer() {
        // The client still waiting reads the end of the connection and gives up.
        if (fd_ >= 0) ::close(fd_);
        // Closing a Unix socket leaves its file behind, so the whole directory is removed.
        QDir(dir_).removeRecursively();
    }
    bool listening() const { return fd_ >= 0; }

private:
    QString dir_;
    test::JackClientsPointedAt pointed_;
    int fd_ = -1;
};

// A listing from such a server would wait for good: it gives up, as an
// error the service takes for MIDI not answering, instead of holding the
// hot-plug watch (and, on a thread the program waits for, its end).
TEST(RtMidiOverAWedgedJackServer, AListingThatNeverAnswersGivesUp) {
    // The process id in the name keeps test runs at the same time from sharing a socket path.
    const WedgedJackServer server(
        QStringLiteral("melodrift-wedged-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(server.listening());
    RtMidiFacility facility(RtMidiFacility::Backend::Jack, 100);
    // 1000 ms, which the error message has to give as "1 s". It also keeps the test short, since
    // the listing runs until this wait is over.
    facility.setListingWait(1000);
    try {
        test::run(facility.devices());
        ADD_FAILURE() << "a server that never answered listed ports";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The JACK MIDI system did not answer within 1 s"));
    }
}

}  // namespace
}  // namespace md
