// Fakes for the stage piano's tests: a synthesiser that writes down every
// call, and a MIDI-device facility with a list the test controls.
#pragma once
#include <QStringList>

#include "core/errors.h"
#include "features/playback/midi_backend.h"
#include "features/playback/midi_input/midi_device_facility.h"
#include "features/playback/midi_service.h"

namespace md::test {

// Calls as "on 60 115", "off 60", "all", "patch 4" (velocities as handed to
// the service, before its own scaling).
class SynthCalls final : public MidiBackend {
public:
    QStringList calls;
    Task<> init(QString) override { co_return; }
    bool isReady() const override { return true; }
    void playNote(int note, int velocity) override {
        calls << QStringLiteral("on %1 %2").arg(note).arg(velocity);
    }
    void stopNote(int note) override { calls << QStringLiteral("off %1").arg(note); }
    void stopAll() override { calls << QStringLiteral("all"); }
    void setInstrument(int program) override { calls << QStringLiteral("patch %1").arg(program); }
};

// A MidiService over SynthCalls; `calls` reads what reached the back end.
struct FakeSynth {
    SynthCalls* backend = new SynthCalls;
    MidiService service{std::unique_ptr<MidiBackend>(backend)};
    QStringList& calls() { return backend->calls; }
    QStringList take() {
        QStringList out = backend->calls;
        backend->calls.clear();
        return out;
    }
};

class FakeDevices final : public MidiDeviceFacility {
public:
    QList<MidiDevice> list;
    bool failListing = false, failBluetooth = false;
    QStringList connects, disconnects;

    Task<std::optional<QList<MidiDevice>>> devices() override {
        if (failListing) throw AppError("no sequencer");
        const QList<MidiDevice> copy = list;
        co_return copy;
    }
    Task<> connectDevice(MidiDevice d) override {
        connects << d.id;
        for (auto& x : list)
            if (x.id == d.id) x.connected = true;
        co_return;
    }
    void disconnectDevice(const MidiDevice& d) override {
        disconnects << d.id;
        for (auto& x : list)
            if (x.id == d.id) x.connected = false;
    }
    // hangBluetooth: like a D-Bus call to a Bluetooth service that never answers.
    bool hangBluetooth = false;
    Task<> startBluetoothCentral() override {
        if (failBluetooth) throw AppError("no adapter");
        if (hangBluetooth) co_await delay(60 * 60 * 1000);
    }
    Task<> waitUntilBluetoothInitialized() override { co_return; }
    Task<> startBluetoothScanning() override { co_return; }
    void stopBluetoothScanning() override { ++scanStops; }
    int scanStops = 0;
    void subscribeSetupChanges() override { ++setupSubscriptions; }
    int setupSubscriptions = 0;
    void send(const QByteArray& bytes) { emit packetReceived(bytes); }
    // A keyboard appears, as the system announces it.
    void plugIn(const QString& id, const QString& type) {
        list << MidiDevice{id, id, type, false};
        emit setupChanged();
    }
};

}  // namespace md::test
