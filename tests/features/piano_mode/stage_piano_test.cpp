/*
 * Drives a StagePiano with scripted steps and compares what reaches a fake synth. Screen keys and
 * MIDI messages go into the same piano, which tracks the holders of each sounding note, the pedal,
 * TRANS and power, and calls the synth only when something audible has to change. The main test
 * plays a table of short performances through the play helper. The others read state that the
 * synth calls cannot show, such as lit keys, the pitch wheel and rounded knob values.
 */
#include <gtest/gtest.h>

#include "features/piano_mode/providers/stage_piano.h"
#include "piano_fixture.h"

namespace md {
namespace {

// A step of a scripted performance:
//   "down w0" / "up w0"        on-screen key
//   "midi 90 60 100"           a MIDI message in hex status, decimal data
//   "sus" / "power"            the SUS switch / the power button
//   "trans 12" / "vol 0"       the TRANS / VOL knobs
//   "voice 3"                  a voice rocker
void play(StagePiano& piano, const QString& step) {
    // Words are separated by single spaces, and a step whose first word matches no branch below
    // does nothing.
    const QStringList w = step.split(QLatin1Char(' '));
    const QString& op = w[0];
    if (op == "down") piano.keyDown(w[1]);
    if (op == "up") piano.keyUp(w[1]);
    // Only the status is read as hex: "90 60 100" is status 144, note 60, velocity 100.
    if (op == "midi") piano.handleMidiIn({w[1].toInt(nullptr, 16), w[2].toInt(), w[3].toInt()});
    // Flips the current state, so a second "sus" in a script lifts the pedal.
    if (op == "sus") piano.setSustain(!piano.sustain());
    if (op == "power") piano.togglePower();
    if (op == "trans") piano.setKnob(StageKnob::transpose, w[1].toDouble());
    if (op == "vol") piano.setKnob(StageKnob::volume, w[1].toDouble());
    if (op == "voice") piano.pickVoice(w[1].toInt());
}

// Screen keys take their velocity from VOL (115 at the default), MIDI notes keep their own. A held
// note remembers the pitch it started with: 60 pressed, TRANS set to 5, then released must stop
// 60, not 65, or the note would hang. With TRANS 12, keys 119 and 120 both clamp to 127 and share
// one start and one stop. Under the pedal a key pressed again sounds again, and lifting the pedal
// stops only notes that no key or MIDI note still holds.
TEST(StagePiano, PerformancesAndWhatTheSynthHears) {
    const struct {
        const char* name;
        QStringList steps;
        // What the synth should hear, in order, with velocities written before the service scales
        // them. An empty list means complete silence.
        QStringList calls;
    } cases[] = {
        {"key plays at the default volume", {"down w0", "up w0"}, {"on 48 115", "off 48"}},
        {"volume 0 and 100", {"vol 0", "down w0", "vol 100", "down w1"}, {"on 48 80", "on 50 127"}},
        {"a second press of a held key", {"down w0", "down w0"}, {"on 48 115"}},
        {"midi velocity as received", {"midi 90 60 100", "midi 80 60 0"}, {"on 60 100", "off 60"}},
        {"note-on velocity 0 releases",
         {"midi 90 60 100", "midi 90 60 0"},
         {"on 60 100", "off 60"}},
        {"note-on velocity 0 starts nothing", {"midi 90 60 0"}, {}},
        {"every channel plays", {"midi 9F 60 1", "midi 8F 60 0"}, {"on 60 1", "off 60"}},
        {"second note-on of a held note", {"midi 90 60 100", "midi 90 60 90"}, {"on 60 100"}},
        {"note-off of an unheld note", {"midi 80 61 0"}, {}},
        {"TRANS +12 clamps 120 to 127", {"trans 12", "midi 90 120 100"}, {"on 127 100"}},
        // Stuck-note guard: the note-off stops what the note-on sounded.
        {"TRANS moved while held",
         {"midi 90 60 100", "trans 5", "midi 80 60 0"},
         {"on 60 100", "off 60"}},
        {"two keys clamped onto one note",
         {"trans 12", "midi 90 119 100", "midi 90 120 100", "midi 80 119 0", "midi 80 120 0"},
         {"on 127 100", "off 127"}},
        {"the same key on two channels",
         {"midi 90 60 100", "midi 91 60 100", "midi 80 60 0", "midi 81 60 0"},
         {"on 60 100", "off 60"}},
        {"sustain holds released keys",
         {"sus", "down w0", "up w0", "sus"},
         {"on 48 115", "off 48"}},
        {"pressed again while the pedal comes up keeps sounding",
         {"midi B0 64 127", "down w0", "up w0", "down w0", "midi B0 64 0"},
         {"on 48 115", "on 48 115"}},
        {"a MIDI-held note outlasts the pedal",
         {"midi B0 64 100", "midi 90 60 90", "down w7", "up w7", "midi B0 64 10"},
         {"on 60 90", "on 60 115"}},
        {"MIDI note-off under the pedal",
         {"midi B0 64 100", "midi 90 60 90", "midi 80 60 0", "midi B0 64 0"},
         {"on 60 90", "off 60"}},
        {"power off stops everything and stays silent",
         {"down w0", "midi 90 62 90", "power", "midi 90 64 90", "down w2", "midi 80 62 0"},
         {"on 48 115", "on 62 90", "all"}},
        {"power back on plays again", {"power", "power", "down w0"}, {"all", "on 48 115"}},
        {"voice change sets the program",
         {"voice 3", "voice 3", "voice 0"},
         {"patch 16", "patch 0"}},
        {"the current voice again", {"voice 0"}, {}},
        {"pitch bend, pressure and other controllers are silent",
         {"midi E0 0 64", "midi D0 40 0", "midi B0 1 127", "midi C0 5 0", "midi A0 60 30"},
         {}},
    };
    for (const auto& c : cases) {
        // A fresh synth and piano for each case, so no held note, pedal or TRANS leaks into the
        // next. The synth is declared first because the piano uses its service and has to be
        // destroyed before it.
        test::FakeSynth synth;
        StagePiano piano(synth.service);
        for (const QString& step : c.steps) play(piano, step);
        // The service scales velocities on their way to the back end.
        QStringList expected;
        for (const QString& call : c.calls) {
            const QStringList w = call.split(QLatin1Char(' '));
            // Only "on" carries a velocity to convert. The other calls are compared as written.
            expected << (w[0] == "on" ? QStringLiteral("on %1 %2")
                                            .arg(w[1])
                                            .arg(MidiService::scaledVelocity(w[2].toInt()))
                                      : call);
        }
        // Compares the whole list, so an extra, missing or reordered call fails too.
        EXPECT_EQ(synth.calls(), expected) << c.name;
    }
}

TEST(StagePiano, PedalChangesOnlyOnCrossingTheMiddle) {
    test::FakeSynth synth;
    StagePiano piano(synth.service);
    int panelChanges = 0;
    // An empty note set means that the panel changed rather than any keys, so only those calls are
    // counted.
    piano.onChanged = [&](const QSet<int>& notes) { panelChanges += notes.isEmpty(); };
    piano.handleMidiIn({0xB0, 64, 100});
    // Pedals can send a stream of values. 90 after 100 is still down and must not report a second
    // change, while 63 below counts as up.
    piano.handleMidiIn({0xB0, 64, 90});
    EXPECT_TRUE(piano.sustain());
    EXPECT_EQ(panelChanges, 1) << "only the first reaches the sustain change";
    piano.handleMidiIn({0xB0, 64, 63});
    EXPECT_FALSE(piano.sustain());
}

TEST(StagePiano, LitKeysFollowScreenMidiAndSustain) {
    test::FakeSynth synth;
    StagePiano piano(synth.service);
    piano.handleMidiIn({0x90, 60, 100});
    EXPECT_TRUE(piano.isKeyPressed("w7"));  // C4 on the 3-octave keyboard
    EXPECT_FALSE(piano.isKeyPressed("w0"));
    piano.setSustain(true);
    // The key is up but the pedal still holds the note, so its light has to stay on.
    piano.handleMidiIn({0x80, 60, 0});
    EXPECT_TRUE(piano.isKeyPressed("w7")) << "sustained";
    piano.setSustain(false);
    EXPECT_FALSE(piano.isKeyPressed("w7"));
    // With TRANS the sounded pitch lights the key that plays it.
    piano.setKnob(StageKnob::transpose, 2);
    piano.handleMidiIn({0x90, 62, 100});  // sounds 64
    EXPECT_TRUE(piano.isKeyPressed("w8")) << "D4 plays E4 now";
    EXPECT_FALSE(piano.isKeyPressed("w9"));
    // The note keeps sounding 64 while the mapping moves back, so the light shifts from w8 to w9,
    // the key that plays 64 without TRANS.
    piano.setKnob(StageKnob::transpose, 0);
    EXPECT_TRUE(piano.isKeyPressed("w9"));
}

TEST(StagePiano, PitchBendMovesOnlyTheWheelAndKnobsRound) {
    test::FakeSynth synth;
    StagePiano piano(synth.service);
    piano.handleMidiIn({0xE0, 0, 64});
    // The low seven bits come first: 0 + 64 x 128 = 8192 of at most 16383. A wheel at rest
    // therefore reads slightly above 0.5.
    EXPECT_DOUBLE_EQ(piano.pitchWheel(), 8192.0 / 16383.0);
    EXPECT_GT(piano.pitchWheel(), 0.5);
    EXPECT_TRUE(synth.calls().isEmpty());
    piano.setKnob(StageKnob::tempo, 124.5);
    EXPECT_EQ(piano.tempo(), 125);
    // Halves round away from zero on both sides, so -2.5 becomes -3 and 124.5 above becomes 125.
    piano.setKnob(StageKnob::transpose, -2.5);
    EXPECT_EQ(piano.transpose(), -3);
    piano.setKnob(StageKnob::tempo, 999);
    EXPECT_EQ(piano.tempo(), 240);
}

}  // namespace
}  // namespace md
