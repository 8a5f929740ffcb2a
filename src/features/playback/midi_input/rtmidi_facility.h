// MIDI devices through RtMidi: one device per input port of the ALSA
// sequencer, or of a running JACK server when there is no sequencer. RtMidi
// announces no hot-plugging, so the port list is polled about once a second.
// Bluetooth LE keyboards come through BlueZ on the system bus.
#pragma once
#include <QDBusConnection>
#include <QStringList>
#include <QTimer>
#include <map>
#include <memory>
#include <mutex>

#include "features/playback/midi_input/bluez_ble_central.h"
#include "features/playback/midi_input/midi_device_facility.h"

class RtMidiIn;

namespace md {

class RtMidiFacility final : public MidiDeviceFacility {
    Q_OBJECT
public:
    enum class Backend { Alsa, Jack };
    // `bluetoothBus` is where BlueZ is looked for (the system bus by default).
    RtMidiFacility(Backend backend, int pollMs = 1000,
                   QDBusConnection bluetoothBus = QDBusConnection::systemBus());
    ~RtMidiFacility() override;

    Task<std::optional<QList<MidiDevice>>> devices() override;
    Task<> connectDevice(MidiDevice device) override;
    void disconnectDevice(const MidiDevice& device) override;
    Task<> startBluetoothCentral() override;
    Task<> waitUntilBluetoothInitialized() override;
    Task<> startBluetoothScanning() override;
    void stopBluetoothScanning() override;
    void subscribeSetupChanges() override;

    // Called on RtMidi's thread with one whole message; the copy is handed
    // to the UI thread. Messages that arrive before the UI thread takes them
    // go as one packet, so a keyboard flooding messages costs the window one
    // call per turn of its loop, not one per message. Past kPendingLimit
    // bytes waiting, messages are dropped (and counted in a log line).
    void deliver(const unsigned char* bytes, size_t size);
    static constexpr qsizetype kPendingLimit = 4 << 20;

    // Runs first in every RtMidi callback, on RtMidi's thread, so latency
    // can be measured from the moment a message arrives. None by default.
    using ArrivalProbe = void (*)(const unsigned char* bytes, size_t size);
    static void setArrivalProbe(ArrivalProbe probe);

    // Held while any JACK or ALSA client of this process opens or closes:
    // JACK's client library, activating two clients at once from two
    // threads, can leave one waiting for good. Never held across a wait.
    static std::mutex& clientLock();

    // Longest wait for a listing of the ports, after which the MIDI system
    // is taken as not answering (a JACK server that took the client and
    // never replies). A JACK server on a loaded machine can take half a
    // minute to add and drop a client while its keyboards play on, so a
    // slow listing is not yet a dead one.
    static constexpr int kListingWaitMs = 60000;
    void setListingWait(int ms) { listingWaitMs_ = ms; }

private:
    static QStringList listPorts(Backend backend);
    Task<QStringList> listPortsOffThread() const;
    // None once the failure has gone out as a setup error.
    Task<std::optional<QStringList>> portsOrSetupError();
    Task<> watchPorts();
    void poll();
    Task<> pollPorts();

    Backend backend_;
    QString type_;
    std::map<QString, std::unique_ptr<RtMidiIn>> inputs_;
    QStringList lastPorts_;
    QTimer poll_;
    bool polling_ = false;
    int listingWaitMs_ = kListingWaitMs;
    QDBusConnection bluetoothBus_;
    std::unique_ptr<BluezBleCentral> ble_;

    void takePending();
    std::mutex pendingLock_;
    QByteArray pending_;        // whole messages not yet handed on
    quint64 droppedBytes_ = 0;  // since the last hand-over
};

// No sequencer and no server: every listing fails with this error, so the
// service gives MIDI up once, with its log line.
class UnavailableMidiFacility final : public MidiDeviceFacility {
    Q_OBJECT
public:
    explicit UnavailableMidiFacility(QString why) : why_(std::move(why)) {}
    Task<std::optional<QList<MidiDevice>>> devices() override;
    Task<> connectDevice(MidiDevice) override;
    void disconnectDevice(const MidiDevice&) override {}
    Task<> startBluetoothCentral() override;
    Task<> waitUntilBluetoothInitialized() override { co_return; }
    Task<> startBluetoothScanning() override { co_return; }
    void stopBluetoothScanning() override {}
    bool offersReceivedData() const override { return false; }
    bool offersSetupChanges() const override { return false; }

private:
    QString why_;
};

// ALSA when the sequencer opens; else JACK, but only when a server answers
// (RtMidi's JACK API crashes without one); else unavailable.
std::shared_ptr<MidiDeviceFacility> makeDefaultMidiFacility();

}  // namespace md
