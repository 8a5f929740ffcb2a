// The synthesiser service over a recording back end, and the real FluidSynth
// back end on its silent sink.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "features/playback/fluidsynth_backend.h"
#include "features/playback/midi_service.h"
#include "features/playback/timeline/midi_generator.h"
#include "playback_fixture.h"
#include "support/test_support.h"

namespace md::test {
namespace {

// Drives the synthesiser service at two depths. The first test puts a recording back end behind it
// and compares the exact calls that come out, so it needs no sound library and no init. The others
// use the native back end with an empty driver list and look at readiness, captured log lines and
// the thread count around init. The last one joins service, parser and notifier on a real
// event-loop clock and waits for a short score to end by itself.
TEST(MidiService, ScalesVelocitiesAndClampsPrograms) {
    VirtualClock clock;
    auto owned = std::make_unique<RecordingBackend>(&clock);
    RecordingBackend* backend = owned.get();
    MidiService midi(std::move(owned));
    // The pairs fit a gain of roughly 1.35, rounded and then held to 1..127: 50 becomes 68, 90
    // becomes 122, 100 would pass the top and stops at 127. Velocity 0 is raised to 1, since a
    // MIDI note-on with velocity 0 means note-off.
    for (auto [velocity, sent] : std::vector<std::pair<int, int>>{{90, 122}, {100, 127}, {0, 1}, {1, 1}, {50, 68}}) {
        backend->calls.clear();
        midi.playNote(60, velocity);
        EXPECT_EQ(backend->calls, QStringList{QStringLiteral("0 on 60 v%1").arg(sent)}) << velocity;
    }
    backend->calls.clear();
    midi.setPatch(-5);
    midi.setPatch(200);
    // Instruments arrive as zero-based General MIDI programs, so violin is 40 and clarinet 71.
    midi.setInstrument(Instrument::violin);
    midi.setInstrument(Instrument::clarinet);
    EXPECT_EQ(backend->calls, (QStringList{"0 program 0", "0 program 127", "0 program 40", "0 program 71"}));
}

TEST(NativeMidiBackend, BeforeInitNothingReachesTheSynthesiserAndNothingIsLogged) {
    MidiService midi(std::make_unique<NativeMidiBackend>(FluidSynthOptions{.drivers = {}}));
    LogCapture logs;
    midi.playNote(60, 90);
    midi.stopNote(60);
    midi.stopAll();
    midi.setInstrument(Instrument::flute);
    EXPECT_FALSE(midi.isReady());
    EXPECT_TRUE(logs.lines().isEmpty());
}

TEST(NativeMidiBackend, AMissingSoundFontIsLoggedOnceAndStaysSilent) {
    QTemporaryDir empty;
    // Points the asset lookup at an empty folder before the service is built, and stays set until
    // init has tried to load from it.
    qputenv("MELODRIFT_ASSETS_DIR", empty.path().toUtf8());
    MidiService midi(std::make_unique<NativeMidiBackend>(FluidSynthOptions{.drivers = {}}));
    LogCapture logs;
    run(midi.init());
    qunsetenv("MELODRIFT_ASSETS_DIR");
    EXPECT_FALSE(midi.isReady());
    EXPECT_EQ(logs.lines().filter("[MidiService] soundfont load failed: ").size(), 1);
    EXPECT_TRUE(logs.contains("[MidiService] loading soundfont from assets/sf2/melodrift_gm.sf2"));
    midi.playNote(60, 90);
    // The two lines are the loading message and the failure; the note played after the failed init
    // must not add a third.
    EXPECT_EQ(logs.lines().filter("[MidiService]").size(), 2);
}

// Linux lists one directory per thread of the process here, so the number of entries is the number
// of threads.
int threadsOfThisProcess() {
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

TEST(NativeMidiBackend, LoadingTheSoundFontStartsNoTeamOfThreads) {
    MidiService midi(std::make_unique<NativeMidiBackend>(FluidSynthOptions{.drivers = {}}));
    // Counted after the back end is constructed, so the difference covers what init starts.
    const int before = threadsOfThisProcess();
    run(midi.init());
    ASSERT_TRUE(midi.isReady());
    // The silent sink's clock and a worker at most; a loader's team would
    // add one thread per core beside them.
    EXPECT_LE(threadsOfThisProcess() - before, 3);
}

TEST(NativeMidiBackend, PlaysAScoreToItsEndOnTheSilentSink) {
    auto owned = std::make_unique<NativeMidiBackend>(FluidSynthOptions{.drivers = {}});
    // The service takes ownership of the back end; this pointer stays usable for as long as the
    // service lives.
    NativeMidiBackend* native = owned.get();
    MidiService midi(std::move(owned));
    LogCapture logs;
    run(midi.init());
    ASSERT_TRUE(midi.isReady());
    EXPECT_EQ(native->driverName(), "silent");
    EXPECT_TRUE(logs.contains("playing into a silent sink"));
    EXPECT_TRUE(logs.contains("[MidiService] ready"));

    PlaybackDeps deps;
    // Real time, not virtual: the score must actually run its second for the end to be reached.
    deps.clock = makeEventLoopClock();
    deps.midi = &midi;
    deps.parse = [](const QString& xml, int bpm, int semitones) { return MidiGenerator::parse(xml, bpm, semitones); };
    PlaybackNotifier player(std::move(deps));
    // One measure of four quarter notes (a chord, a rest) at 240: one second.
    const QString note = QStringLiteral("<note>%1<pitch><step>%2</step><octave>4</octave></pitch>"
                                        "<duration>1</duration><type>quarter</type></note>");
    // At 240 beats a minute a quarter lasts 0.25 s. C and E share the first onset through the
    // chord mark, then come G, a rest and C, which gives at least four events.
    const QString xml =
        QStringLiteral("<score-partwise version='3.1'><part-list><score-part id='P1'/></part-list>"
                       "<part id='P1'><measure number='1'><attributes><divisions>1</divisions>"
                       "<time><beats>4</beats><beat-type>4</beat-type></time></attributes>"
                       "<direction><sound tempo='240'/></direction>") +
        note.arg("", "C") + note.arg("<chord/>", "E") + note.arg("", "G") +
        QStringLiteral("<note><rest/><duration>1</duration></note>") + note.arg("", "C") +
        QStringLiteral("</measure></part></score-partwise>");
    run(player.loadScore(xml, std::nullopt));
    ASSERT_GE(player.noteEvents().size(), 4u);
    EXPECT_TRUE(logs.contains("midiReady=true"));
    player.setInstrument(Instrument::guitar);
    player.play();
    // Without this check a play that did not start would satisfy the wait below at once.
    ASSERT_TRUE(player.state().isPlaying);
    ASSERT_TRUE(waitUntil([&] { return !player.state().isPlaying; }, 5000));
    EXPECT_TRUE(logs.contains("[Playback] reached end of events after final group"));
    EXPECT_TRUE(logs.lines().filter("failed").isEmpty()) << logs.joined().toStdString();
}

}  // namespace
}  // namespace md::test
