// The MIDI IN sheet: the devices the facility lists, connect and disconnect
// by a tap, and a Bluetooth LE scan that runs while the sheet is open.
#pragma once
#include <QList>
#include <QWidget>

#include "core/async.h"
#include "features/playback/midi_input/midi_device_facility.h"

class QVBoxLayout;
class QPushButton;

namespace md {

class MidiInputService;

class MidiPickerSheet : public QWidget {
public:
    MidiPickerSheet(MidiInputService& input, QWidget* parent = nullptr);

    Task<> refresh();
    Task<> toggleScan();
    bool isScanning() const { return scanning_; }
    const QList<MidiDevice>& devices() const { return devices_; }
    // Every text the sheet shows now, top to bottom (for tests).
    QStringList shownTexts() const;
    // Taps the row of a device: disconnect when connected, else connect.
    Task<> tapDevice(int row);

    QSize sizeHint() const override;

private:
    void rebuild();

    MidiInputService& input_;
    QList<MidiDevice> devices_;
    bool scanning_ = false;
    QPushButton* scanButton_ = nullptr;
    QVBoxLayout* body_ = nullptr;
};

// Opens the sheet over the context's window; once it closes, the scan stops.
Task<> showMidiPicker(QWidget* context, MidiInputService& input);

}  // namespace md
