#include <gtest/gtest.h>

#include "features/playback/timeline/midi_generator.h"
#include "features/playback/timeline/midi_read_error.h"
#include "support/test_support.h"

namespace md {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes be(uint64_t v, int n) {
    Bytes out;
    for (int i = n - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
    return out;
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes header(int tracks, int division, int length = 6) {
    return Bytes{'M', 'T', 'h', 'd'} + be(uint32_t(length), 4) + be(1, 2) + be(uint32_t(tracks), 2) +
           be(uint32_t(division), 2);
}
Bytes track(const Bytes& data) { return Bytes{'M', 'T', 'r', 'k'} + be(uint32_t(data.size()), 4) + data; }
Bytes tempoEvent(uint32_t usPerQuarter) { return Bytes{0xFF, 0x51, 0x03} + be(usPerQuarter, 3); }
Bytes timeSig(int num, int exp) { return Bytes{0xFF, 0x58, 0x04, uint8_t(num), uint8_t(exp), 24, 8}; }

std::vector<NoteEvent> read(const Bytes& b, int bpm = 120, int offset = 0) {
    return MidiGenerator::parseMidiBytes(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()),
                                         bpm, offset);
}

TEST(SmfReader, RejectsWhatIsNotAMidiFile) {
    const std::pair<const char*, Bytes> cases[] = {
        {"short", Bytes{'M', 'T', 'h', 'd', 0, 0}},
        {"wrong tag", Bytes{'R', 'I', 'F', 'F'} + be(6, 4) + Bytes(6, 0)},
        {"header length below 6", header(1, 480, 5)},
    };
    for (const auto& [name, bytes] : cases) EXPECT_TRUE(read(bytes).empty()) << name;
}

// Note starts of a one-track file at 120 with division 480, for the chunk and
// system-message cases below.
std::vector<double> starts(const Bytes& file) {
    std::vector<double> out;
    for (const auto& e : read(file)) out.push_back(e.start);
    return out;
}

TEST(SmfReader, SkipsUnknownChunksByTheirLength) {
    const Bytes note = track(Bytes{0, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0});
    const Bytes junk = Bytes{'X', 'T', 'R', 'A'} + be(5, 4) + Bytes{'M', 'T', 'r', 'k', 0};
    // A chunk that is not a track does not count as one of the header's tracks.
    EXPECT_EQ(starts(header(1, 480) + junk + note), (std::vector<double>{0}));
    const Bytes other = track(Bytes{0x83, 0x60, 0x90, 62, 100, 0x83, 0x60, 0x80, 62, 0});
    EXPECT_EQ(starts(header(2, 480) + note + junk + other), (std::vector<double>{0, 0.5}));
    EXPECT_EQ(starts(header(1, 480) + Bytes{'X', 'T', 'R', 'A', 0, 0, 0, 0} + note),
              (std::vector<double>{0}));
    // A chunk whose length runs past the end hides nothing after it.
    EXPECT_TRUE(
        read(header(1, 480) + Bytes{'X', 'T', 'R', 'A'} + be(0xFFFFFFFF, 4) + note).empty());
}

TEST(SmfReader, SystemCommonMessagesSkipTheirDataBytes) {
    // Each message sits at delta 0 before a note at tick 480 (0.5 s).
    const std::pair<const char*, Bytes> cases[] = {
        {"quarter frame", Bytes{0xF1, 0x7F}},
        {"song position", Bytes{0xF2, 0x7F, 0x7F}},
        {"song select", Bytes{0xF3, 0x7F}},
        {"tune request stands alone", Bytes{0xF6}},
        {"real-time bytes stand alone", Bytes{0xF8, 0, 0xFA, 0, 0xFE}},
    };
    for (const auto& [name, message] : cases) {
        const Bytes data =
            Bytes{0} + message + Bytes{0x83, 0x60, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0};
        EXPECT_EQ(starts(header(1, 480) + track(data)), (std::vector<double>{0.5})) << name;
    }
    // Cut short inside the message: the track ends there, nothing is read past it.
    EXPECT_TRUE(read(header(1, 480) + track(Bytes{0, 0xF2, 0x7F})).empty());
}

TEST(SmfReader, TimeCodeDivisionCountsTicksPerSecond) {
    // Frames per second as a negative byte, then ticks per frame.
    auto division = [](int fps, int ticksPerFrame) { return (uint8_t(-fps) << 8) | ticksPerFrame; };
    // A note at tick 1000 lasting 500 ticks; a tempo event must not change file time.
    const Bytes data =
        Bytes{0} + tempoEvent(1000000) + Bytes{0x87, 0x68, 0x90, 60, 100, 0x83, 0x74, 0x80, 60, 0};
    struct Case {
        int fps, ticksPerFrame;
        double ticksPerSecond;
    };
    for (const Case& c : {Case{25, 40, 1000}, Case{24, 8, 192}, Case{30, 100, 3000},
                          Case{29, 80, 80 * 30000.0 / 1001}}) {
        // The file's first tempo (60) played at 60: file time unchanged.
        auto ev = read(header(1, division(c.fps, c.ticksPerFrame)) + track(data), 60);
        ASSERT_EQ(ev.size(), 1u) << c.fps;
        EXPECT_NEAR(ev[0].start, 1000 / c.ticksPerSecond, 1e-9) << c.fps;
        EXPECT_NEAR(ev[0].duration, 500 / c.ticksPerSecond, 1e-9) << c.fps;
        EXPECT_EQ(ev[0].bpm, 60);
    }
    // Played at 120 the whole file runs twice as fast.
    auto fast = read(header(1, division(25, 40)) + track(data), 120);
    ASSERT_EQ(fast.size(), 1u);
    EXPECT_NEAR(fast[0].start, 0.5, 1e-9);
    // Measures follow the first tempo: 25 fps x 40 at 60 per minute is 1000 ticks a quarter.
    const Bytes late =
        Bytes{0} + tempoEvent(1000000) + Bytes{0x9F, 0x40, 0x90, 60, 100, 0x83, 0x74, 0x80, 60, 0};
    EXPECT_EQ(read(header(1, division(25, 40)) + track(late), 60)[0].measureIndex, 1);  // tick 4032
    // Rates that time code does not have, or no ticks per frame, are refused.
    EXPECT_THROW(read(header(1, division(20, 40)) + track(data)), MidiReadError);
    EXPECT_THROW(read(header(1, division(25, 0)) + track(data)), MidiReadError);
}

TEST(SmfReader, FollowsTheTempoMapAndScalesToTheRequestedTempo) {
    // Tempo change at tick 960 from 500000 to 1000000 us; a note at tick 1440.
    const Bytes data = Bytes{0} + tempoEvent(500000) + Bytes{0x87, 0x40} + tempoEvent(1000000) +
                       Bytes{0x83, 0x60, 0x90, 60, 100} + Bytes{0x83, 0x60, 0x80, 60, 0};
    const Bytes file = header(1, 480) + track(data);
    auto ev = read(file, 120);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_DOUBLE_EQ(ev[0].start, 2.0);
    EXPECT_DOUBLE_EQ(ev[0].duration, 1.0);
    EXPECT_EQ(ev[0].bpm, 60);
    EXPECT_EQ(ev[0].velocity, 100);
    EXPECT_FALSE(ev[0].cursorTimeSeconds);
    // The file's first tempo (120) played at 90: every time times 120/90.
    auto slower = read(file, 90);
    EXPECT_DOUBLE_EQ(slower[0].start, 2.0 * 120 / 90);
    EXPECT_EQ(slower[0].bpm, 45);
    // Without tempo events the file plays at 120 in file time.
    auto plain = read(header(1, 480) + track(Bytes{0x83, 0x60, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0}), 60);
    EXPECT_DOUBLE_EQ(plain[0].start, 1.0);  // tick 480 is 0.5 s in file time
}

TEST(SmfReader, RunningStatusAndNoteEndings) {
    struct Case {
        const char* name;
        Bytes data;
        std::vector<std::pair<double, double>> notes;  // start, duration at 120 with division 480
    };
    const Case cases[] = {
        {"running status", Bytes{0, 0x90, 60, 100, 0x83, 0x60, 62, 100, 0x83, 0x60, 60, 0, 0, 62, 0},
         {{0, 1.0}, {0.5, 0.5}}},
        {"running status across a meta event",
         Bytes{0, 0x90, 60, 100, 0x83, 0x60, 0xFF, 0x01, 0x01, 'x', 0, 60, 0}, {{0, 0.5}}},
        {"velocity 0 ends the note", Bytes{0, 0x90, 60, 100, 0x81, 0x70, 0x90, 60, 0}, {{0, 0.25}}},
        {"a repeated note-on restarts the key",
         Bytes{0, 0x90, 60, 100, 0x81, 0x70, 0x90, 60, 90, 0x81, 0x70, 0x80, 60, 0}, {{0, 0.25}, {0.25, 0.25}}},
        {"a note of 1 ms or less is dropped", Bytes{0, 0x90, 60, 100, 0, 0x80, 60, 0, 0x83, 0x60, 0xFF, 0x2F, 0},
         {}},
        {"a note without note-off lasts to the last event",
         Bytes{0, 0x90, 60, 100, 0x83, 0x60, 0xFF, 0x2F, 0}, {{0, 0.5}}},
        {"a note without note-off at the last event lasts 0.1 s", Bytes{0, 0x90, 60, 100}, {{0, 0.1}}},
        {"the same key on two channels", Bytes{0, 0x90, 60, 100, 0, 0x91, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x81,
                                                0x70, 0x81, 60, 0},
         {{0, 0.5}, {0, 0.75}}},
        {"sysex and stray data bytes are skipped",
         Bytes{0, 0xF0, 0x03, 1, 2, 0xF7, 0, 0x45, 0, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0}, {{0, 0.5}}},
        {"a truncated track keeps what it read", Bytes{0, 0x90, 60, 100, 0x83, 0x60, 0x80, 60}, {{0, 0.1}}},
    };
    for (const auto& c : cases) {
        auto ev = read(header(1, 480) + track(c.data));
        std::vector<std::pair<double, double>> got;
        for (const auto& e : ev) got.emplace_back(e.start, e.duration);
        ASSERT_EQ(got.size(), c.notes.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.notes[i].first, 1e-9) << c.name;
            EXPECT_NEAR(got[i].second, c.notes[i].second, 1e-9) << c.name;
        }
    }
}

TEST(SmfReader, SeveralTracksMergeByTick) {
    const Bytes file = header(2, 480) + track(Bytes{0} + tempoEvent(500000) + Bytes{0x83, 0x60, 0x90, 64, 80, 0x83, 0x60, 0x80, 64, 0}) +
                       track(Bytes{0, 0x90, 48, 70, 0x87, 0x40, 0x80, 48, 0});
    auto ev = read(file);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].midi, 48);
    EXPECT_DOUBLE_EQ(ev[0].duration, 1.0);
    EXPECT_EQ(ev[1].midi, 64);
    EXPECT_DOUBLE_EQ(ev[1].start, 0.5);
    EXPECT_EQ(ev[0].hand, 0);
    EXPECT_EQ(ev[1].hand, 1);
    EXPECT_TRUE(ev[0].finger && ev[1].finger);
}

TEST(SmfReader, MeasuresFromTheTimeSignature) {
    // 3/4 at 480: ticks 1440 and 2879 both lie in measure 1.
    const Bytes threeFour = Bytes{0} + timeSig(3, 2) + Bytes{0x8B, 0x20, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0} +
                            Bytes{0x87, 0x3F, 0x90, 62, 100, 0x00, 0x80, 62, 0};
    auto ev = read(header(1, 480) + track(threeFour));
    ASSERT_EQ(ev.size(), 1u);  // the second note sounds no time: dropped
    EXPECT_EQ(ev[0].measureIndex, 1);
    const Bytes three = Bytes{0} + timeSig(3, 2) + Bytes{0x8B, 0x20, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0} +
                        Bytes{0x87, 0x3F, 0x90, 62, 100, 0x83, 0x60, 0x80, 62, 0};
    auto both = read(header(1, 480) + track(three));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].measureIndex, 1);
    EXPECT_EQ(both[0].stepIndex, 0);
    EXPECT_EQ(both[1].stepIndex, 1);
    // 6/8: 1440 ticks a measure, so tick 1440 starts measure 1.
    auto sixEight = read(header(1, 480) + track(Bytes{0} + timeSig(6, 3) + Bytes{0x8B, 0x20, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0}));
    EXPECT_EQ(sixEight[0].measureIndex, 1);
    // Transposition is limited to the key range.
    auto high = read(header(1, 480) + track(Bytes{0, 0x90, 120, 100, 0x83, 0x60, 0x80, 120, 0}), 120, 12);
    EXPECT_EQ(high[0].midi, 127);
}

TEST(SmfReader, UncomputableTimingIsAFailedRead) {
    const Bytes note = Bytes{0, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0};
    // A time-signature exponent beyond 63 has no measure length.
    EXPECT_THROW(read(header(1, 480) + track(Bytes{0} + timeSig(4, 64) + note)), MidiReadError);
    // Large exponents that still fit count as the default measure.
    auto wide = read(header(1, 480) + track(Bytes{0} + timeSig(4, 63) + note));
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].measureIndex, 0);
    // A division of 0 cannot place a note in a measure.
    EXPECT_THROW(read(header(1, 0) + track(Bytes{0, 0x90, 60, 100})), MidiReadError);
    EXPECT_TRUE(read(header(1, 0) + track(Bytes{0, 0xFF, 0x2F, 0})).empty());
}

TEST(SmfReader, PublicTestFilesReadWithoutFault) {
    const QStringList files = {"test-2-tracks-type-0.mid", "test-2-tracks-type-1.mid", "test-2-tracks-type-2.mid",
                               "test-c-major-scale.mid", "test-control-40-damper.mid",
                               "test-corrupt-file-extra-byte.mid", "test-corrupt-file-missing-byte.mid",
                               "test-empty-file.mid", "test-empty.mid", "test-illegal-message-all.mid",
                               "test-karaoke-kar.mid", "test-multichannel-chords-0.mid", "test-non-midi-track.mid",
                               "test-not-a-midi-file.mid", "test-note-on-velocity.mid",
                               "test-running-status-metaevent.mid", "test-running-status-sysex.mid",
                               "test-smpte-offset.mid", "test-track-length.mid", "test-vlq-2-byte.mid",
                               "test-vlq-3-byte.mid", "test-vlq-4-byte.mid"};
    for (const QString& f : files) {
        const QByteArray bytes = test::readFile(test::publicTestDataPath("midi/" + f));
        try {
            auto ev = MidiGenerator::parseMidiBytes(bytes, 120, 0);
            for (size_t i = 1; i < ev.size(); ++i) EXPECT_LE(ev[i - 1].start, ev[i].start) << f.toStdString();
        } catch (const MidiReadError&) {
        }
    }
    auto events = [](const char* f) {
        return MidiGenerator::parseMidiBytes(
            test::readFile(test::publicTestDataPath(QStringLiteral("midi/") + f)), 120, 0);
    };
    EXPECT_TRUE(events("test-empty-file.mid").empty());
    EXPECT_TRUE(events("test-not-a-midi-file.mid").empty());
    const auto scale = events("test-c-major-scale.mid");
    std::vector<int> pitches;
    for (const auto& e : scale) pitches.push_back(e.midi);
    EXPECT_EQ(pitches, (std::vector<int>{60, 62, 64, 65, 67, 69, 71, 72}));
    // Formats 0, 1 and 2 of the same music give the same notes.
    auto key = [](const std::vector<NoteEvent>& ev) {
        std::vector<std::pair<int, long>> out;
        for (const auto& e : ev) out.emplace_back(e.midi, std::lround(e.start * 1000));
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_FALSE(events("test-2-tracks-type-1.mid").empty());
    EXPECT_EQ(key(events("test-2-tracks-type-0.mid")), key(events("test-2-tracks-type-1.mid")));
    // Illegal system messages before the scale take no time.
    const auto illegal = events("test-illegal-message-all.mid");
    ASSERT_EQ(illegal.size(), 8u);
    EXPECT_DOUBLE_EQ(illegal.front().start, 0.0);
    EXPECT_EQ(key(illegal), key(scale));
    // A chunk that is not a track is passed over.
    EXPECT_EQ(events("test-non-midi-track.mid").size(), 8u);
    EXPECT_FALSE(events("test-running-status-metaevent.mid").empty());
    EXPECT_FALSE(events("test-running-status-sysex.mid").empty());
}

}  // namespace
}  // namespace md
