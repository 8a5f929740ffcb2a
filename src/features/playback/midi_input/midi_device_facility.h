// What the application needs of the machine's MIDI devices: list, connect
// and disconnect them, scan for Bluetooth LE ones, and the packets and
// setup changes they send. Signals may come from any call's completion but
// are always delivered on the UI thread.
#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "core/async.h"

namespace md {

struct MidiDevice {
    QString id;
    QString name;
    QString type;
    bool connected = false;
    // "BLE" or "BLUETOOTH" in the type, in any case.
    bool isBluetooth() const {
        const QString t = type.toUpper();
        return t.contains(QLatin1String("BLE")) || t.contains(QLatin1String("BLUETOOTH"));
    }
    bool operator==(const MidiDevice&) const = default;
};

class MidiDeviceFacility : public QObject {
    Q_OBJECT
public:
    // Throws when the facility cannot be used at all.
    virtual Task<std::optional<QList<MidiDevice>>> devices() = 0;
    virtual Task<> connectDevice(MidiDevice device) = 0;
    virtual void disconnectDevice(const MidiDevice& device) = 0;
    virtual Task<> startBluetoothCentral() = 0;
    // Completes once Bluetooth reports a state other than unknown.
    virtual Task<> waitUntilBluetoothInitialized() = 0;
    virtual Task<> startBluetoothScanning() = 0;
    virtual void stopBluetoothScanning() = 0;
    // Whether the streams are offered; subscribing may throw.
    virtual bool offersReceivedData() const { return true; }
    virtual bool offersSetupChanges() const { return true; }
    virtual void subscribeReceivedData() {}
    virtual void subscribeSetupChanges() {}

signals:
    void packetReceived(const QByteArray& bytes);
    void receivedDataError(const QString& error);
    void setupChanged();
    void setupError(const QString& error);
};

}  // namespace md
