// The one gateway to MIDI keyboards: connects wired devices by itself, keeps
// the connected ids, turns packets into events and announces every change of
// the device situation. Once the wired facility fails, MIDI stays
// unavailable for the rest of the process. Both signals are emitted from a
// queued call, after the sender has returned.
#pragma once
#include <QObject>
#include <QSet>
#include <memory>

#include "features/playback/midi_input/midi_device_facility.h"
#include "features/playback/midi_input/midi_input_event.h"

namespace md {

class MidiInputService final : public QObject {
    Q_OBJECT
public:
    static MidiInputService& instance();
    // For tests and start-up: a service over a given facility. The Bluetooth
    // start (central, power, scan) must finish within bluetoothTimeoutMs.
    explicit MidiInputService(std::shared_ptr<MidiDeviceFacility> facility,
                              int bluetoothTimeoutMs = 5000);

    Task<> start();
    const QSet<QString>& connectedIds() const { return connectedIds_; }
    bool isSupported() const { return supported_; }
    // Set when a Bluetooth scan could not start; wired devices still play.
    bool bluetoothUnavailable() const { return bluetoothUnavailable_; }
    Task<QList<MidiDevice>> listDevices();
    Task<> connect(MidiDevice device);
    void disconnect(const MidiDevice& device);
    Task<> startBluetoothScan();
    void stopBluetoothScan();

signals:
    void events(const md::MidiInputEvent& event);
    void setupChanged();

private:
    void onPacket(const QByteArray& bytes);
    Task<> autoConnectWired();
    Task<> refreshConnectedFromDevices();
    Task<> onSetupChange();
    void handleMidiUnsupported(const QString& error);
    void notify();

    std::shared_ptr<MidiDeviceFacility> midi_;
    int bluetoothTimeoutMs_;
    QSet<QString> connectedIds_;
    QList<QMetaObject::Connection> subscriptions_;
    bool started_ = false;
    bool supported_ = true;
    bool bluetoothUnavailable_ = false;
};

}  // namespace md
