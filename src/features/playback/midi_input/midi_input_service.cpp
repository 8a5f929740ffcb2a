/*
 * Passes channel messages from MIDI devices to listeners and tracks which devices are connected.
 * The first start subscribes to the facility, connects the wired devices and rebuilds
 * connectedIds_ from the facility's list; a setup change repeats the last two steps. Packets are
 * parsed on arrival and emitted later from the event loop. A failed subscription or listing goes
 * to handleMidiUnsupported, which clears supported_, the flag the public operations test first. A
 * failed Bluetooth scan sets only bluetoothUnavailable_ and leaves wired input working.
 */
#include "features/playback/midi_input/midi_input_service.h"

#include <QPointer>
#include <QTimer>

#include "core/errors.h"
#include "core/log.h"
#include "core/settled_once.h"
#include "features/playback/midi_input/midi_packet_parser.h"
#include "features/playback/midi_input/rtmidi_facility.h"

namespace md {
namespace {
void note(const QString& m) {
    log::write(QStringLiteral("MidiInput"), m);
}
}  // namespace

MidiInputService& MidiInputService::instance() {
    // Held by pointer and never deleted, so its destructor does not run during static destruction
    // at exit.
    static MidiInputService* service = new MidiInputService(makeDefaultMidiFacility());
    return *service;
}

MidiInputService::MidiInputService(std::shared_ptr<MidiDeviceFacility> facility,
                                   int bluetoothTimeoutMs)
    : midi_(std::move(facility)), bluetoothTimeoutMs_(bluetoothTimeoutMs) {
    // Queued signal connections look argument types up at run time, so the event type is
    // registered before anything can be emitted.
    qRegisterMetaType<MidiInputEvent>();
}

// Queued, so listeners run from the event loop and not in the middle of the caller's state change.
void MidiInputService::notify() {
    QMetaObject::invokeMethod(
        this, [this] { emit setupChanged(); }, Qt::QueuedConnection);
}

void MidiInputService::onPacket(const QByteArray& bytes) {
    // One queued call per packet, however many messages it holds.
    std::vector<MidiInputEvent> parsed = parseMidiPacket(bytes);
    // A packet that parses to no message posts no call.
    if (parsed.empty()) return;
    QMetaObject::invokeMethod(
        this,
        [this, parsed = std::move(parsed)] {
            // A listener may delete the service while it handles an event. The guard is tested
            // after each emit, so the loop then ends without touching this again.
            QPointer<MidiInputService> self(this);
            for (const MidiInputEvent& e : parsed) {
                emit events(e);
                if (!self) return;
            }
        },
        Qt::QueuedConnection);
}

Task<> MidiInputService::start() {
    if (!supported_) co_return;
    if (!started_) {
        // Set before the first await, so a second start that arrives while devices are still
        // connecting cannot subscribe twice.
        started_ = true;
        if (midi_->offersReceivedData()) {
            try {
                // Subscribing may throw, so it comes before the connections; when it fails, none
                // are made for this stream.
                midi_->subscribeReceivedData();
                subscriptions_ << QObject::connect(midi_.get(), &MidiDeviceFacility::packetReceived,
                                                   this, &MidiInputService::onPacket);
                subscriptions_ << QObject::connect(
                    midi_.get(), &MidiDeviceFacility::receivedDataError, this,
                    [this](const QString& error) {
                        note(QStringLiteral("rx stream error: ") + error);
                        handleMidiUnsupported(error);
                    });
            } catch (const std::exception& e) {
                note(QStringLiteral("failed to subscribe to rx stream: ") + errorText(e));
                handleMidiUnsupported(errorText(e));
            }
        }
        if (midi_->offersSetupChanges()) {
            try {
                midi_->subscribeSetupChanges();
                // A slot cannot await, so the refresh runs on by itself after the slot has
                // returned.
                subscriptions_ << QObject::connect(
                    midi_.get(), &MidiDeviceFacility::setupChanged, this,
                    [this] { fireAndForget(onSetupChange(), "MidiInput"); });
                subscriptions_ << QObject::connect(
                    midi_.get(), &MidiDeviceFacility::setupError, this,
                    [this](const QString& error) {
                        note(QStringLiteral("setup stream error: ") + error);
                        handleMidiUnsupported(error);
                    });
            } catch (const std::exception& e) {
                note(QStringLiteral("failed to subscribe to setup stream: ") + errorText(e));
                handleMidiUnsupported(errorText(e));
            }
        }
        // Only the first start connects wired devices here; a later one just rereads the connected
        // ids and notifies.
        co_await autoConnectWired();
    }
    co_await refreshConnectedFromDevices();
    notify();
}

Task<> MidiInputService::onSetupChange() {
    // Connecting comes first, so the ids are then reread from the facility and replace what
    // connect assumed.
    co_await autoConnectWired();
    co_await refreshConnectedFromDevices();
    notify();
}

Task<> MidiInputService::autoConnectWired() {
    if (!supported_) co_return;
    try {
        const std::optional<QList<MidiDevice>> listed = co_await midi_->devices();
        // A listing without a value counts as no devices, not as a failure.
        const QList<MidiDevice> devices = listed ? *listed : QList<MidiDevice>();
        for (const MidiDevice& d : devices) {
            // Bluetooth devices wait for an explicit connect. The id check also skips a device
            // that connect has recorded but the facility still lists as not connected.
            if (d.isBluetooth() || d.connected || connectedIds_.contains(d.id)) continue;
            co_await connect(d);
        }
    } catch (const std::exception& e) {
        handleMidiUnsupported(errorText(e));
    }
}

Task<> MidiInputService::refreshConnectedFromDevices() {
    if (!supported_) co_return;
    try {
        const std::optional<QList<MidiDevice>> listed = co_await midi_->devices();
        const QList<MidiDevice> devices = listed ? *listed : QList<MidiDevice>();
        // Cleared only once the new list has arrived and refilled without an await in between, so
        // other code on this thread never sees a half-filled set. Devices that are gone drop out
        // here.
        connectedIds_.clear();
        for (const MidiDevice& d : devices)
            if (d.connected) connectedIds_.insert(d.id);
    } catch (const std::exception& e) {
        handleMidiUnsupported(errorText(e));
    }
}

Task<QList<MidiDevice>> MidiInputService::listDevices() {
    if (!supported_) co_return QList<MidiDevice>{};
    try {
        const std::optional<QList<MidiDevice>> listed = co_await midi_->devices();
        if (listed) co_return *listed;
    } catch (const std::exception& e) {
        handleMidiUnsupported(errorText(e));
    }
    co_return QList<MidiDevice>{};
}

// A refused connection is only logged. Unlike a failed listing it does not turn MIDI off, so
// autoConnectWired goes on to the next device.
Task<> MidiInputService::connect(MidiDevice device) {
    if (!supported_) co_return;
    try {
        co_await midi_->connectDevice(device);
        connectedIds_.insert(device.id);
        notify();
    } catch (const std::exception& e) {
        note(QStringLiteral("connect failed: ") + errorText(e));
    }
}

void MidiInputService::disconnect(const MidiDevice& device) {
    if (!supported_) return;
    try {
        midi_->disconnectDevice(device);
    } catch (const std::exception& e) {
        note(QStringLiteral("disconnect failed: ") + errorText(e));
    }
    // Removed even when the facility threw; the next refresh adds the id again if the device is
    // still reported as connected.
    connectedIds_.remove(device.id);
    notify();
}

namespace {

// The facility's wait for Bluetooth raced against a time-out.
using BluetoothRace = SettledOnce<bool>;

// Every step may wait on a Bluetooth service that is not there, so the
// time-out covers them all.
Task<> startBluetooth(std::shared_ptr<MidiDeviceFacility> midi,
                      std::shared_ptr<BluetoothRace> race) {
    // The coroutine holds its own shares of the facility and the race, so its steps can run on
    // after the time-out has won and the scan call has returned. Each step needs the one before
    // it.
    try {
        co_await midi->startBluetoothCentral();
        co_await midi->waitUntilBluetoothInitialized();
        co_await midi->startBluetoothScanning();
        race->settle(true);
    } catch (const std::exception& e) {
        race->settle(false, errorText(e));
    }
}

}  // namespace

Task<> MidiInputService::startBluetoothScan() {
    if (!supported_) {
        // Without a MIDI system there is no way to Bluetooth keyboards either.
        note(QStringLiteral("BLE scan failed: no MIDI system"));
        bluetoothUnavailable_ = true;
        notify();
        co_return;
    }
    // Bluetooth is optional: its failure never takes wired keyboards away.
    try {
        auto race = std::make_shared<BluetoothRace>();
        const QFuture<bool> started = race->future();
        fireAndForget(startBluetooth(midi_, race), "MidiInput");
        // The timer settles without a reason, whereas a failed step passes its error text. An
        // empty why() therefore means time-out below, and the message names the limit: 2500 ms
        // reads "within 2.5 s".
        QTimer::singleShot(bluetoothTimeoutMs_, this, [race] { race->settle(false); });
        if (!co_await started) {
            throw AppError(race->why().isEmpty()
                               ? QStringLiteral("Bluetooth did not start within %1 s")
                                     .arg(bluetoothTimeoutMs_ / 1000.0)
                               : race->why());
        }
        // A scan that starts wipes out the mark left by an earlier failure.
        bluetoothUnavailable_ = false;
    } catch (const std::exception& e) {
        note(QStringLiteral("BLE scan failed: ") + errorText(e));
        bluetoothUnavailable_ = true;
        notify();
    }
}

void MidiInputService::stopBluetoothScan() {
    if (!supported_) return;
    try {
        // Ending a scan is best effort: a failure changes no state and is not logged.
        midi_->stopBluetoothScanning();
    } catch (const std::exception&) {
    }
}

void MidiInputService::handleMidiUnsupported(const QString& error) {
    note(QStringLiteral("MIDI is not supported on this device/platform: ") + error);
    supported_ = false;
    // Cuts just the connections made in start, so other listeners of the facility keep theirs.
    // Events already queued by onPacket are still delivered.
    for (const auto& c : subscriptions_) QObject::disconnect(c);
    subscriptions_.clear();
    connectedIds_.clear();
    notify();
}

}  // namespace md
