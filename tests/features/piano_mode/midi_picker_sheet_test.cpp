/*
 * Tests the sheet that lists MIDI devices and starts Bluetooth scans, using a real
 * MidiInputService over a fake device facility. Flags on the fake make listing or Bluetooth fail
 * or hang, and the tests read the outcome from the sheet's shown texts, the fake's counters and
 * the captured log. The flags and the list must be set before open(), because the sheet reads the
 * devices as it opens.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "features/piano_mode/widgets/midi_picker_sheet.h"
#include "features/playback/midi_input/midi_input_service.h"
#include "piano_fixture.h"
#include "support/test_support.h"

namespace md {
namespace {

class MidiSheetTest : public ::testing::Test {
protected:
    std::shared_ptr<test::FakeDevices> devices = std::make_shared<test::FakeDevices>();
    // 100 is the time-out in milliseconds for starting Bluetooth, which the log gives as 0.1 s.
    MidiInputService input{devices, 100};
    test::LogCapture logs;

    std::unique_ptr<MidiPickerSheet> open() {
        auto sheet = std::make_unique<MidiPickerSheet>(input);
        // The condition is never true, so the call just runs the event loop for 30 ms, in which
        // the device list arrives.
        test::waitUntil([] { return false; }, 30);
        return sheet;
    }
};

TEST_F(MidiSheetTest, EmptyListSaysHowToConnect) {
    auto sheet = open();
    EXPECT_EQ(sheet->shownTexts(), (QStringList{"MIDI IN", "SCAN BLE", "No MIDI devices found.",
                                                "Plug in a USB keyboard or tap SCAN BLE."}));
}

TEST_F(MidiSheetTest, TappingARowConnectsOrDisconnects) {
    // One device starts unconnected and the other connected, so the same tap shows both
    // directions.
    devices->list = {{"ble-1", "Air Keys", "BLE", false}, {"usb", "USB Keys", "ALSA", true}};
    auto sheet = open();
    ASSERT_EQ(sheet->devices().size(), 2);
    EXPECT_TRUE(sheet->shownTexts().contains("Air Keys"));
    // The fake marks the device as connected only in its own list; the sheet shows it because it
    // reads the list again after the tap.
    test::run(sheet->tapDevice(0));
    EXPECT_EQ(devices->connects, QStringList{"ble-1"});
    EXPECT_TRUE(sheet->devices()[0].connected) << "the list is read again";
    EXPECT_TRUE(input.connectedIds().contains("ble-1"));
    test::run(sheet->tapDevice(1));
    EXPECT_EQ(devices->disconnects, QStringList{"usb"});
    EXPECT_FALSE(sheet->devices()[1].connected);
    EXPECT_FALSE(input.connectedIds().contains("usb"));
}

const QString kNoMidiSystem = QStringLiteral(
    "No MIDI system was found: the ALSA sequencer is not available. When a JACK server is "
    "running as Melodrift starts, its MIDI ports are used instead.");

TEST_F(MidiSheetTest, UnsupportedMidiIsSaid) {
    // The fake throws from devices(), and the sheet shows the explanation where the rows would be.
    devices->failListing = true;
    auto sheet = open();
    EXPECT_EQ(sheet->shownTexts(), (QStringList{"MIDI IN", "SCAN BLE", kNoMidiSystem}));
}

// Without a MIDI system the scan cannot reach Bluetooth either: it ends at once.
TEST_F(MidiSheetTest, ScanningWithoutAMidiSystemEndsSayingBluetoothIsNotAvailable) {
    devices->failListing = true;
    auto sheet = open();
    test::run(sheet->toggleScan());
    EXPECT_FALSE(sheet->isScanning());
    // The texts are polled because they may change a little after the scan's task has ended.
    ASSERT_TRUE(test::waitUntil([&] {
        return sheet->shownTexts() ==
               (QStringList{"MIDI IN", "SCAN BLE", "Bluetooth LE is not available.",
                            kNoMidiSystem});
    })) << sheet->shownTexts().join(" | ").toStdString();
}

// A Bluetooth service that never answers must not keep the scan running.
TEST_F(MidiSheetTest, ABluetoothStartThatNeverAnswersEndsWithinTheTimeOut) {
    devices->hangBluetooth = true;
    devices->list = {{"usb", "USB Keys", "ALSA", true}};
    auto sheet = open();
    // The fake would wait an hour, so this returns only because the service gives up after its 100
    // ms.
    test::run(sheet->toggleScan());
    EXPECT_FALSE(sheet->isScanning());
    EXPECT_TRUE(input.bluetoothUnavailable());
    EXPECT_TRUE(logs.contains("[MidiInput] BLE scan failed: Bluetooth did not start within 0.1 s"));
    ASSERT_TRUE(test::waitUntil([&] {
        return sheet->shownTexts() ==
               (QStringList{"MIDI IN", "SCAN BLE", "Bluetooth LE is not available.", "USB Keys"});
    })) << sheet->shownTexts().join(" | ").toStdString();
}

TEST_F(MidiSheetTest, AFailedBluetoothScanLeavesWiredMidiAndOffersTheScanAgain) {
    devices->failBluetooth = true;
    devices->list = {{"usb", "USB Keys", "ALSA", true}};
    auto sheet = open();
    test::run(sheet->toggleScan());
    test::waitUntil([] { return false; }, 30);
    EXPECT_FALSE(sheet->isScanning());
    EXPECT_TRUE(input.isSupported());
    EXPECT_TRUE(logs.contains("[MidiInput] BLE scan failed: no adapter"));
    // The button is back to "SCAN BLE", so the user can try again, and the wired keyboard is still
    // listed.
    EXPECT_EQ(sheet->shownTexts(),
              (QStringList{"MIDI IN", "SCAN BLE", "Bluetooth LE is not available.", "USB Keys"}));
}

TEST_F(MidiSheetTest, ScanTogglesAndClosingTheSheetStopsIt) {
    auto sheet = open();
    test::run(sheet->toggleScan());
    EXPECT_TRUE(sheet->isScanning());
    EXPECT_EQ(sheet->shownTexts().at(1), QStringLiteral("STOP SCAN"));
    test::run(sheet->toggleScan());
    EXPECT_FALSE(sheet->isScanning());
    EXPECT_EQ(devices->scanStops, 1);

    QWidget window;
    window.resize(900, 600);
    window.show();
    // The task is kept and not awaited yet: it ends only when the sheet is dismissed, which
    // happens further down.
    auto shown = showMidiPicker(&window, input);
    test::waitUntil([] { return false; }, 30);
    auto* opened = window.findChild<MidiPickerSheet*>();
    ASSERT_NE(opened, nullptr);
    // A tap outside the panel dismisses the sheet.
    QWidget* overlay = window.childAt(2, 2);
    ASSERT_NE(overlay, nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(overlay, &press);
    test::run(std::move(shown));
    // No scan was toggled in this second sheet, yet closing it calls stop, which takes the count
    // from 1 to 2.
    EXPECT_EQ(devices->scanStops, 2);
}

}  // namespace
}  // namespace md
