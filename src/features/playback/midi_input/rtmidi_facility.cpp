/*
 * Lists, opens and watches MIDI input ports, and moves received bytes from RtMidi's thread to the
 * facility's own. A first listing sets the baseline and only then starts the timer; a later
 * listing that differs drops the inputs whose ports are gone and emits setupChanged(), while a
 * failed one stops the timer and emits setupError(). Messages run from onMessage() through
 * deliver() into pending_, and a queued takePending() emits them as one packet. Clients are opened
 * and closed under clientLock(), which is not recursive, so no function that takes it may be
 * called with it held.
 */
#include "features/playback/midi_input/rtmidi_facility.h"

#include <RtMidi.h>
#include <jack/jack.h>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <thread>

#include "core/errors.h"
#include "core/log.h"
#include "core/settled_once.h"

namespace md {
namespace {

RtMidi::Api apiOf(RtMidiFacility::Backend b) {
    return b == RtMidiFacility::Backend::Alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

std::atomic<RtMidiFacility::ArrivalProbe> gArrivalProbe{nullptr};

// `user` is the facility given to setCallback() as a raw pointer, so no input may stay open longer
// than its facility; the inputs are owned by the facility's own map for that reason.
void onMessage(double, std::vector<unsigned char>* message, void* user) {
    // Loaded once into a local, so a probe reset by another thread between the check and the call
    // cannot turn into a null call.
    if (const auto probe = gArrivalProbe.load(std::memory_order_relaxed); probe && message)
        probe(message->data(), message->size());
    if (message && !message->empty())
        static_cast<RtMidiFacility*>(user)->deliver(message->data(), message->size());
}

// JACK's client library writes to its server's socket, from our calls and
// from its own thread; a server that has ended (or dropped us) turns the next
// write into SIGPIPE, which would end the whole program. Ignored, the write
// fails and the call reports it.
void keepBrokenPipesFromEndingTheProgram() {
    // The static's initialiser runs once, whichever thread comes first. The setting holds for the
    // whole process, not only for JACK's sockets.
    static const bool ignored = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)ignored;
}

bool jackServerAnswers() {
    keepBrokenPipesFromEndingTheProgram();
    const std::lock_guard lock(RtMidiFacility::clientLock());
    jack_status_t status{};
    // JackNoStartServer keeps the library from launching a server just because we asked; only one
    // that is already running counts.
    jack_client_t* client = jack_client_open("melodrift-probe", JackNoStartServer, &status);
    if (!client) return false;
    jack_client_close(client);
    return true;
}

}  // namespace

void RtMidiFacility::setArrivalProbe(ArrivalProbe probe) {
    gArrivalProbe.store(probe);
}

RtMidiFacility::RtMidiFacility(Backend backend, int pollMs, QDBusConnection bluetoothBus)
    : backend_(backend)
    , type_(backend == Backend::Alsa ? QStringLiteral("ALSA") : QStringLiteral("JACK"))
    , bluetoothBus_(std::move(bluetoothBus)) {
    if (backend_ == Backend::Jack) keepBrokenPipesFromEndingTheProgram();
    // Only the interval is set here. The timer starts in watchPorts(), once there is a list to
    // compare with.
    poll_.setInterval(pollMs);
    QObject::connect(&poll_, &QTimer::timeout, this, &RtMidiFacility::poll);
}

RtMidiFacility::~RtMidiFacility() {
    // With no inputs to close the lock is not taken, so destruction does not wait behind a listing
    // that is still holding it.
    if (inputs_.empty()) return;
    const std::lock_guard lock(clientLock());
    inputs_.clear();
}

std::mutex& RtMidiFacility::clientLock() {
    static std::mutex lock;
    return lock;
}

QStringList RtMidiFacility::listPorts(Backend backend) {
    QStringList names;
    try {
        // A client for each listing: one kept open would outlive a JACK server
        // that goes away, and its next call would end the process (SIGPIPE).
        const std::lock_guard lock(clientLock());
        RtMidiIn probe(apiOf(backend), "Melodrift");
        const unsigned int count = probe.getPortCount();
        for (unsigned int i = 0; i < count; ++i)
            names << QString::fromStdString(probe.getPortName(i));
    } catch (const RtMidiError& e) {
        // Turned into AppError because portsOrSetupError() catches that type alone.
        throw AppError(QString::fromStdString(e.getMessage()));
    }
    return names;
}

Task<QStringList> RtMidiFacility::listPortsOffThread() const {
    // Opening a sequencer or JACK client takes milliseconds, and far longer
    // when the JACK graph stalls: never on the thread that plays the notes.
    // A JACK server that takes the client and never replies holds the call
    // for good: on a thread of its own, not the shared pool, whose threads
    // the program waits for as it ends.
    const Backend backend = backend_;
    // None: the listing failed or timed out.
    auto race = std::make_shared<SettledOnce<std::optional<QStringList>>>();
    const QFuture<std::optional<QStringList>> listed = race->future();
    // Captures copies and not `this`: the detached thread can outlive both this coroutine and the
    // facility.
    std::thread([race, backend] {
        try {
            race->settle(listPorts(backend));
        } catch (const std::exception& e) {
            race->settle(std::nullopt, errorText(e));
        }
    }).detach();
    // Ends with the wait: a listing polled every second would otherwise
    // leave a minute's worth of spent time-outs pending.
    QTimer timeout;
    timeout.setSingleShot(true);
    // The wait is shown in seconds: 60000 ms reads as 60 s, 1500 ms as 1.5 s.
    QObject::connect(&timeout, &QTimer::timeout, [race, type = type_, waitMs = listingWaitMs_] {
        race->settle(std::nullopt, QStringLiteral("The %1 MIDI system did not answer within %2 s")
                                       .arg(type)
                                       .arg(waitMs / 1000.0));
    });
    timeout.start(listingWaitMs_);
    const std::optional<QStringList> ports = co_await listed;
    // From here on only locals are used, as the facility may have been destroyed during the wait.
    if (!ports) throw AppError(race->why());
    co_return *ports;
}

Task<std::optional<QList<MidiDevice>>> RtMidiFacility::devices() {
    QList<MidiDevice> out;
    auto listing = listPortsOffThread();
    const QStringList ports = co_await std::move(listing);
    for (const QString& name : ports) {
        // Our own ports are not keyboards.
        if (name.startsWith(QLatin1String("Melodrift"))) continue;
        // A wired device's id is its port name. connectDevice() searches by it, and inputs_ is
        // keyed by it.
        out << MidiDevice{name, name, type_, inputs_.count(name) > 0};
    }
    if (ble_ && ble_->started()) {
        // Bluetooth never takes the wired list down with it.
        try {
            auto listing = ble_->devices();
            out << co_await std::move(listing);
        } catch (const std::exception& e) {
            log::write(QStringLiteral("MidiInput"),
                       QStringLiteral("Bluetooth devices not listed: ") + errorText(e));
        }
    }
    co_return out;
}

Task<> RtMidiFacility::connectDevice(MidiDevice device) {
    if (device.isBluetooth()) {
        if (!ble_ || !ble_->started()) throw AppError(kBluetoothUnavailable);
        auto connecting = ble_->connectDevice(device.id);
        co_await std::move(connecting);
        co_return;
    }
    // Connecting an open device again succeeds and leaves its input untouched.
    if (inputs_.count(device.id)) co_return;
    try {
        const std::lock_guard lock(clientLock());
        // Declared after the lock, so when no port matches or opening throws, the client is closed
        // before the lock is released.
        auto in = std::make_unique<RtMidiIn>(apiOf(backend_), "Melodrift");
        const unsigned int count = in->getPortCount();
        for (unsigned int i = 0; i < count; ++i) {
            // Port numbers shift as devices come and go, so the number is looked up by name on
            // this very client. Of several ports with the same name, the first is opened.
            if (QString::fromStdString(in->getPortName(i)) != device.id) continue;
            // Set before the port opens, so that the first message already finds the callback.
            in->setCallback(&onMessage, this);
            in->openPort(i, "Melodrift input");
            inputs_[device.id] = std::move(in);
            co_return;
        }
    } catch (const RtMidiError& e) {
        throw AppError(QString::fromStdString(e.getMessage()));
    }
    // Reached when the port vanished between the listing and this call.
    throw AppError(QStringLiteral("The MIDI port is gone: ") + device.id);
}

void RtMidiFacility::disconnectDevice(const MidiDevice& device) {
    if (device.isBluetooth()) {
        if (ble_) ble_->disconnectDevice(device.id);
        return;
    }
    // Erasing destroys the RtMidiIn, which closes its client, hence the lock. An id that is not
    // connected is simply ignored.
    const std::lock_guard lock(clientLock());
    inputs_.erase(device.id);
}

Task<> RtMidiFacility::startBluetoothCentral() {
    if (ble_ && ble_->started()) co_return;
    auto central = std::make_unique<BluezBleCentral>(bluetoothBus_);
    auto starting = central->start();
    co_await std::move(starting);
    QObject::connect(central.get(), &BluezBleCentral::devicesChanged, this,
                     &RtMidiFacility::setupChanged);
    // Stored only once start() has succeeded. A failed start throws past this line and leaves ble_
    // as it was, so a later call can try again.
    ble_ = std::move(central);
}

Task<> RtMidiFacility::waitUntilBluetoothInitialized() {
    if (!ble_) throw AppError(kBluetoothUnavailable);
    auto waiting = ble_->waitUntilPowered();
    co_await std::move(waiting);
}

Task<> RtMidiFacility::startBluetoothScanning() {
    if (!ble_) throw AppError(kBluetoothUnavailable);
    auto scanning = ble_->startScanning();
    co_await std::move(scanning);
}

void RtMidiFacility::stopBluetoothScanning() {
    if (ble_) ble_->stopScanning();
}

void RtMidiFacility::subscribeSetupChanges() {
    // The first listing waits as long as any: never on the window's thread.
    fireAndForget(watchPorts(), "MidiInput");
}

Task<std::optional<QStringList>> RtMidiFacility::portsOrSetupError() {
    QPointer<RtMidiFacility> self(this);
    QString failure;
    try {
        auto listing = listPortsOffThread();
        co_return co_await std::move(listing);
    } catch (const AppError& e) {
        failure = e.message();
    }
    // The facility may be gone after the wait, so members are touched only while `self` still
    // holds. Stopping the timer first keeps the same failure from being announced at every tick.
    if (self) {
        poll_.stop();
        emit setupError(failure);
    }
    co_return std::nullopt;
}

Task<> RtMidiFacility::watchPorts() {
    QPointer<RtMidiFacility> self(this);
    auto listing = portsOrSetupError();
    const std::optional<QStringList> ports = co_await std::move(listing);
    if (!self || !ports) co_return;
    // The baseline comes before the timer, otherwise the first tick would report ports that were
    // there from the beginning as a change.
    lastPorts_ = *ports;
    poll_.start();
}

void RtMidiFacility::poll() {
    // One listing at a time: if one takes 5 s with a 1 s interval, the ticks in between return
    // here instead of piling up threads that wait for the lock.
    if (polling_) return;
    polling_ = true;
    fireAndForget(pollPorts(), "MidiInput");
}

Task<> RtMidiFacility::pollPorts() {
    QPointer<RtMidiFacility> self(this);
    auto listing = portsOrSetupError();
    const std::optional<QStringList> listed = co_await std::move(listing);
    if (!self) co_return;
    // Cleared after a failed listing too, so that polling can resume if the timer is started
    // again.
    polling_ = false;
    if (!listed) co_return;
    const QStringList& ports = *listed;
    // Compares names and their order, so a mere reordering also counts as a change.
    if (ports == lastPorts_) co_return;
    lastPorts_ = ports;
    // A port that went away takes its input with it.
    {
        const std::lock_guard lock(clientLock());
        for (auto it = inputs_.begin(); it != inputs_.end();) {
            if (!ports.contains(it->first))
                it = inputs_.erase(it);
            else
                ++it;
        }
    }
    // Emitted after the lock's scope has closed: a slot that connects or disconnects a device at
    // once takes clientLock() itself and would otherwise deadlock.
    emit setupChanged();
}

void RtMidiFacility::deliver(const unsigned char* bytes, size_t size) {
    bool first = false;
    {
        const std::lock_guard lock(pendingLock_);
        // Messages are kept or dropped whole, so pending_ never ends in half a message. With
        // 4194303 bytes waiting, a 3-byte message exceeds the limit of 4194304 and adds 3 to
        // droppedBytes_.
        if (pending_.size() + qsizetype(size) > kPendingLimit) {
            droppedBytes_ += size;
            return;
        }
        // Only the message that finds the buffer empty queues a call; later ones join it. Three
        // 3-byte messages before the loop turns make one call and one 9-byte packet.
        first = pending_.isEmpty();
        pending_.append(reinterpret_cast<const char*>(bytes), qsizetype(size));
    }
    if (first) QMetaObject::invokeMethod(this, [this] { takePending(); }, Qt::QueuedConnection);
}

void RtMidiFacility::takePending() {
    QByteArray packet;
    quint64 dropped = 0;
    {
        const std::lock_guard lock(pendingLock_);
        // Swapped out rather than processed in place, so RtMidi's thread waits for the swap at
        // most and not for the slots behind packetReceived().
        packet.swap(pending_);
        std::swap(dropped, droppedBytes_);
    }
    if (dropped > 0)
        log::write(QStringLiteral("MidiInput"),
                   QStringLiteral("%1 bytes of MIDI input dropped: more came than the program could take")
                       .arg(dropped));
    if (!packet.isEmpty()) emit packetReceived(packet);
}

Task<std::optional<QList<MidiDevice>>> UnavailableMidiFacility::devices() {
    throw AppError(why_);
    // Never reached, but it makes the function a coroutine, so the error travels in the task to
    // whoever awaits it.
    co_return std::nullopt;
}

Task<> UnavailableMidiFacility::connectDevice(MidiDevice) {
    throw AppError(why_);
    co_return;
}

Task<> UnavailableMidiFacility::startBluetoothCentral() {
    throw AppError(kBluetoothUnavailable);
    co_return;
}

std::shared_ptr<MidiDeviceFacility> makeDefaultMidiFacility() {
    QString why;
    try {
        const std::lock_guard lock(RtMidiFacility::clientLock());
        // Opened only to learn whether the sequencer is there; it closes again on return. The lock
        // is released with this block, before jackServerAnswers() takes it.
        RtMidiIn probe(RtMidi::LINUX_ALSA, "Melodrift");
        return std::make_shared<RtMidiFacility>(RtMidiFacility::Backend::Alsa);
    } catch (const RtMidiError& e) {
        why = QString::fromStdString(e.getMessage());
    }
    if (jackServerAnswers()) {
        log::write(QStringLiteral("MidiInput"),
                   QStringLiteral("no ALSA sequencer; using the running JACK server"));
        return std::make_shared<RtMidiFacility>(RtMidiFacility::Backend::Jack);
    }
    // Carries the ALSA error text, even though JACK was tried last.
    return std::make_shared<UnavailableMidiFacility>(why);
}

}  // namespace md
