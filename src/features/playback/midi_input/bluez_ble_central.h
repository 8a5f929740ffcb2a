// Bluetooth LE MIDI keyboards through BlueZ on a D-Bus bus (the system bus
// in the app, a private one in tests): the first adapter is the central,
// a scan is filtered on the BLE-MIDI service, and the devices that offer it
// are listed and connected. BlueZ then offers the keyboard as a sequencer
// port, which the wired facility's poll picks up.
#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include "core/async.h"
#include "features/playback/midi_input/midi_device_facility.h"

namespace md {

// What every Bluetooth failure says first, whatever its cause.
inline const QString kBluetoothUnavailable = QStringLiteral("Bluetooth LE is not available.");
inline const QString kBleMidiServiceUuid = QStringLiteral("03b80e5a-ede8-4b33-a751-6ce34ec4c700");

class BluezBleCentral : public QObject {
    Q_OBJECT
public:
    explicit BluezBleCentral(QDBusConnection bus, int pollMs = 250);

    // Finds the first adapter; throws AppError when BlueZ or an adapter is missing.
    Task<> start();
    bool started() const { return !adapter_.isEmpty(); }
    QString adapterPath() const { return adapter_; }
    // Completes once the adapter reports Powered.
    Task<> waitUntilPowered();
    Task<> startScanning();
    void stopScanning();
    // The devices that offer the BLE-MIDI service, typed "BLE", id = object path.
    Task<QList<MidiDevice>> devices();
    Task<> connectDevice(QString path);
    void disconnectDevice(const QString& path);

signals:
    // A device appeared or went away while scanning.
    void devicesChanged();

private slots:
    void onInterfacesChanged(const QDBusMessage& message);

private:
    Task<QDBusMessage> call(QDBusMessage message, int timeoutMs = 10000);
    QDBusConnection bus_;
    int pollMs_;
    QString adapter_;
};

}  // namespace md
