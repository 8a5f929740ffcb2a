// Pictures of the stage piano, wide, portrait and with the device sheet.
#include <gtest/gtest.h>

#include <QDir>

#include "core/theme/app_fonts.h"
#include "features/piano_mode/piano_fixture.h"
#include "features/piano_mode/screens/piano_mode_screen.h"
#include "features/piano_mode/widgets/midi_picker_sheet.h"
#include "features/playback/midi_input/midi_input_service.h"
#include "shots.h"
#include "support/test_support.h"

namespace md {
namespace {

// Puts one piano screen into a visible playing state, then resizes it between pictures, so the
// held notes, voice and transposition carry over from one to the next. The save helper waits 400
// ms before each grab.
void save(QWidget& w, const QString& file) {
    test::waitUntil([] { return false; }, 400);
    ASSERT_TRUE(w.grab().save(shots::path(file)));
}

TEST(PianoScreenshots, FramedTurnedAndTheDeviceSheet) {
    AppFonts::load();
    test::FakeSynth synth;
    MidiInputService input(std::make_shared<test::FakeDevices>(), 100);
    PianoModeScreen screen(synth.service, input, [] {});
    screen.resize(1440, 800);
    screen.show();
    // A note-on for key 64 at velocity 100; no note-off follows, so the key stays down.
    screen.piano().handleMidiIn({0x90, 64, 100});
    screen.piano().keyDown(QStringLiteral("w10"));
    screen.piano().pickVoice(1);
    screen.piano().setKnob(StageKnob::transpose, 3);
    save(screen, QStringLiteral("piano_wide_1440.png"));
    screen.resize(400, 820);
    save(screen, QStringLiteral("piano_portrait_400.png"));
    screen.resize(1100, 700);
    // The result is kept in a variable so that it lives until the picture is taken.
    auto sheet = showMidiPicker(&screen, input);
    save(screen, QStringLiteral("piano_sheet_empty.png"));
}

}  // namespace
}  // namespace md
