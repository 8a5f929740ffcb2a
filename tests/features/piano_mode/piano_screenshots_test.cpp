// Writes PNGs of the stage piano when MELODRIFT_SCREENSHOT_DIR is set
// (scripts/screenshots.sh); skipped otherwise.
#include <gtest/gtest.h>

#include <QDir>

#include "core/theme/app_fonts.h"
#include "features/piano_mode/screens/piano_mode_screen.h"
#include "features/piano_mode/widgets/midi_picker_sheet.h"
#include "features/playback/midi_input/midi_input_service.h"
#include "piano_fixture.h"
#include "support/test_support.h"

namespace md {
namespace {

// Shared by all three pictures. A failed ASSERT_TRUE returns only from this helper, so the test
// goes on to its next picture.
void save(QWidget& w, const QString& file) {
    // The condition never holds, so the wait lasts its full 400 ms and gives the resized window
    // time to settle before the grab.
    test::waitUntil([] { return false; }, 400);
    ASSERT_TRUE(
        w.grab().save(QDir(qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR")).filePath(file)));
}

TEST(PianoScreenshots, FramedTurnedAndTheDeviceSheet) {
    if (qEnvironmentVariableIsEmpty("MELODRIFT_SCREENSHOT_DIR"))
        GTEST_SKIP() << "no screenshot folder";
    // Saving a picture does not create its folder, so the path has to exist first.
    QDir().mkpath(qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR"));
    AppFonts::load();
    test::FakeSynth synth;
    MidiInputService input(std::make_shared<test::FakeDevices>(), 100);
    PianoModeScreen screen(synth.service, input, [] {});
    screen.resize(1440, 800);
    screen.show();
    // Never released, so the key stays lit in the pictures. It sounds 64, and once TRANS is 3 the
    // key that lights is the one for 61.
    screen.piano().handleMidiIn({0x90, 64, 100});
    screen.piano().keyDown(QStringLiteral("w10"));
    screen.piano().pickVoice(1);
    screen.piano().setKnob(StageKnob::transpose, 3);
    save(screen, QStringLiteral("piano_wide_1440.png"));
    screen.resize(400, 820);
    save(screen, QStringLiteral("piano_portrait_400.png"));
    screen.resize(1100, 700);
    auto sheet = showMidiPicker(&screen, input);
    save(screen, QStringLiteral("piano_sheet_empty.png"));
}

}  // namespace
}  // namespace md
