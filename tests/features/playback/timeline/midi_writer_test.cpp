/*
 * Checks the bytes of the MIDI files that MidiWriter::write produces and that they can be read
 * back. Two tests compare whole files byte for byte; most others decode the track with notesOf and
 * compare absolute ticks, tempo and program. Times go in as seconds and are written at 480 ticks
 * per quarter, so at 120 quarters a minute a second is 960 ticks, the figure most expected numbers
 * rest on. The long-rest and round-trip tests also send the file through
 * MidiGenerator::parseMidiBytes and allow one tick of rounding.
 */
#include <gtest/gtest.h>

#include <QtEndian>
#include <algorithm>

#include "features/playback/timeline/midi_generator.h"
#include "features/playback/timeline/midi_writer.h"

namespace md {
namespace {

// The helper takes start before duration, while the NoteEvent constructor wants duration first.
// Swapping them would still compile, as both are doubles.
NoteEvent noteAt(int midi, double start, double duration, int velocity = 90) {
    NoteEvent e(midi, duration, start, 0, 0, 120);
    e.velocity = velocity;
    return e;
}

// fromHex skips characters that are not hex digits, so the spaces in the expected texts just group
// the bytes.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// One note-on or note-off with its absolute tick, not the delta stored in the file. The defaulted
// comparison lets whole lists be checked at once.
struct Written {
    int64_t tick;
    int status, key, velocity;
    bool operator==(const Written&) const = default;
};

// Decodes the note events of a file this writer made (one track, no running status).
std::vector<Written> notesOf(const QByteArray& file, uint32_t* tempo = nullptr, int* program = nullptr,
                             int* longestDelta = nullptr) {
    // Unsigned bytes are needed here: with a signed char the test for the top bit and the shifts
    // below would work on negative numbers.
    const auto* d = reinterpret_cast<const uint8_t*>(file.constData());
    // The 14-byte file header and the 8 bytes of track tag and track length come first, so events
    // start at 22.
    size_t p = 22;
    std::vector<Written> out;
    int64_t tick = 0;
    while (p < size_t(file.size())) {
        uint64_t delta = 0;
        const size_t deltaStart = p;
        while (d[p] & 0x80) delta = (delta << 7) | (d[p++] & 0x7F);
        // Each byte holds seven bits, and a set top bit means that more follow. 87 10 gives 7 x
        // 128 + 16 = 912.
        delta = (delta << 7) | d[p++];
        if (longestDelta) *longestDelta = std::max(*longestDelta, int(p - deltaStart));
        // The delta of every event is added, not just those of notes. A long rest may be split
        // over events that are not notes, and skipping theirs would put later notes too early.
        tick += int64_t(delta);
        const int status = d[p++];
        if (status == 0xFF) {
            // A meta event gives its own length, so kinds this decoder does not know are stepped
            // over. One length byte is enough for lengths below 128.
            const int type = d[p++], len = d[p++];
            if (type == 0x51 && tempo) *tempo = uint32_t(d[p]) << 16 | uint32_t(d[p + 1]) << 8 | d[p + 2];
            p += size_t(len);
        } else if (status == 0xC0) {
            if (program) *program = d[p];
            ++p;
        } else {
            // Whatever is left is taken as a note event with two data bytes; any other status
            // would show up in the list and fail the comparison.
            out.push_back({tick, status, d[p], d[p + 1]});
            p += 2;
        }
    }
    return out;
}

// The track length 0e is 14: seven bytes for the tempo, 07a120 being 500000 microseconds a
// quarter, three for the program and four for the end of track.
TEST(MidiWriter, EmptyFileBytes) {
    const QByteArray expected = hex("4d546864 00000006 0000 0001 01e0 4d54726b 0000000e"
                                    "00ff5103 07a120 00c000 00ff2f00");
    EXPECT_EQ(MidiWriter::write({}, 120), expected);
    NoteEvent rest(0, 1, 0, 0, 0, 120);
    rest.isRest = true;
    NoteEvent silentPitch(60, 1, 0, 0, 0, 120);
    silentPitch.isRest = true;  // a tie marker
    // 36 bytes is 22 of headers plus those 14, so the rest, the tie marker and the event with
    // pitch 0 all leave no trace in the file.
    EXPECT_EQ(MidiWriter::write({rest, silentPitch, noteAt(0, 0, 1)}, 120).size(), 36);
}

TEST(MidiWriter, OneNoteFileBytes) {
    // The program 40 is 28 in hex, key 60 is 3c and velocity 90 is 5a. The release comes after 87
    // 10, which is 912 ticks or 0.95 s: a one-second note is let go 50 ms early.
    const QByteArray expected = hex("4d546864 00000006 0000 0001 01e0 4d54726b 00000017"
                                    "00ff5103 07a120 00c028 00903c5a 8710803c00 00ff2f00");
    EXPECT_EQ(MidiWriter::write({noteAt(60, 0, 1)}, 120, 40), expected);
}

// Notes are released early so that a repeated key is heard as a new stroke: two quarters of 0.5 s
// give a release at 432 and the next stroke at 480. Short notes give up less. 100 ms becomes 70
// ms, or 67.2 ticks written as 67, and 10 ms is left whole, 9.6 ticks written as 10. The row with
// a note of length 0 shows why strokes go first at equal ticks: its release must not come before
// its own stroke.
TEST(MidiWriter, ReleaseGapsAndOrdering) {
    struct Case {
        const char* name;
        std::vector<NoteEvent> events;
        std::vector<Written> notes;
    };
    // 120 per minute: 960 ticks a second.
    const Case cases[] = {
        {"100 ms sounds 70 ms", {noteAt(60, 0, 0.1)}, {{0, 0x90, 60, 90}, {67, 0x80, 60, 0}}},
        {"25 ms sounds the 20 ms floor", {noteAt(60, 0, 0.025)}, {{0, 0x90, 60, 90}, {19, 0x80, 60, 0}}},
        {"10 ms keeps its length", {noteAt(60, 0, 0.01)}, {{0, 0x90, 60, 90}, {10, 0x80, 60, 0}}},
        {"repeated quarters are separate strokes", {noteAt(60, 0, 0.5), noteAt(60, 0.5, 0.5)},
         {{0, 0x90, 60, 90}, {432, 0x80, 60, 0}, {480, 0x90, 60, 90}, {912, 0x80, 60, 0}}},
        {"note-ons first at equal ticks", {noteAt(62, 0.0, 0.0), noteAt(60, 0, 0.01)},
         {{0, 0x90, 62, 90}, {0, 0x90, 60, 90}, {0, 0x80, 62, 0}, {10, 0x80, 60, 0}}},
        {"velocity 0 is written as it is", {noteAt(60, 0, 1, 0)}, {{0, 0x90, 60, 0}, {912, 0x80, 60, 0}}},
        {"a two-byte delta", {noteAt(60, 128.0 / 960, 1)}, {{128, 0x90, 60, 90}, {1040, 0x80, 60, 0}}},
    };
    for (const auto& c : cases) EXPECT_EQ(notesOf(MidiWriter::write(c.events, 120)), c.notes) << c.name;
    // 128 ticks is the variable-length number 81 00.
    EXPECT_TRUE(MidiWriter::write({noteAt(60, 128.0 / 960, 1)}, 120).contains(hex("8100903c5a")));
}

TEST(MidiWriter, TempoAndProgramLimits) {
    struct Case {
        int bpm, patch;
        uint32_t tempo;
        int program;
        int64_t offTick;  // of a 1 s note at 0
    };
    // The file stores microseconds per quarter, 60,000,000 / bpm. At 3 that number is held to the
    // 24-bit limit, yet ticks still follow the requested tempo: 3 x 480 / 60 = 24 ticks a second,
    // and 0.95 s gives 22.8, written as 23. The patch is held to 0..127.
    const Case cases[] = {
        {120, 0, 500000, 0, 912},
        {0, 200, 500000, 127, 912},   // no tempo below 1: timed at 120
        {60, -5, 1000000, 0, 456},
        {4, 0, 15000000, 0, 30},
        {3, 0, 0xFFFFFF, 0, 23},      // 20,000,000 does not fit 24 bits
        {1, 0, 0xFFFFFF, 0, 8},
    };
    for (const auto& c : cases) {
        // Neither starting value matches a row, so a tempo or program event that is not in the
        // file fails the check.
        uint32_t tempo = 0;
        int program = -1;
        auto notes = notesOf(MidiWriter::write({noteAt(60, 0, 1)}, c.bpm, c.patch), &tempo, &program);
        EXPECT_EQ(tempo, c.tempo) << c.bpm;
        EXPECT_EQ(program, c.program) << c.bpm;
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[1].tick, c.offTick) << c.bpm;
    }
}

TEST(MidiWriter, LongRestsAreSplitIntoDeltasOfAtMostFourBytes) {
    // 120 per minute: 960 ticks a second; a delta holds at most 0x0FFFFFFF.
    const int64_t cases[] = {0x0FFFFFFF, 0x10000000, 3 * int64_t(0x0FFFFFFF) + 5};
    for (const int64_t rest : cases) {
        // The rest is counted from tick 480, but the first note is released at 432. The real gap
        // is 48 ticks longer, so even the first case needs more than one delta.
        const double later = double(rest + 480) / 960;  // the second note starts after the rest
        const QByteArray file = MidiWriter::write({noteAt(60, 0, 0.5), noteAt(64, later, 1)}, 120);
        // The track length is a big-endian number at offset 18 and must cover exactly the bytes
        // after it, filler included.
        ASSERT_EQ(qFromBigEndian<quint32>(file.constData() + 18), quint32(file.size() - 22)) << rest;
        int longest = 0;
        const auto notes = notesOf(file, nullptr, nullptr, &longest);
        EXPECT_LE(longest, 4) << rest;
        ASSERT_EQ(notes.size(), 4u) << rest;
        EXPECT_EQ(notes[2], (Written{rest + 480, 0x90, 64, 90})) << rest;
        EXPECT_EQ(notes[3].tick, rest + 480 + 912) << rest;

        const auto back = MidiGenerator::parseMidiBytes(file, 120, 0);
        ASSERT_EQ(back.size(), 2u) << rest;
        EXPECT_NEAR(back[0].start, 0, 1e-9) << rest;
        // The durations read back are the shortened ones, 0.45 for 0.5 and 0.95 for 1.
        EXPECT_NEAR(back[0].duration, 0.45, 1.0 / 960) << rest;
        EXPECT_NEAR(back[1].start, later, 1.0 / 960) << rest;
        EXPECT_NEAR(back[1].duration, 0.95, 1.0 / 960) << rest;
        EXPECT_EQ(back[1].midi, 64) << rest;
    }
}

TEST(MidiWriter, AbsurdTimesStillGiveASmallValidFile) {
    // A start beyond any piece (a hostile file's durations) is held at a
    // far but bounded tick, so the filler between stays small.
    const QByteArray file = MidiWriter::write({noteAt(60, 0, 1), noteAt(62, 1e300, 1)}, 120);
    EXPECT_LT(file.size(), 4096);
    ASSERT_EQ(qFromBigEndian<quint32>(file.constData() + 18), quint32(file.size() - 22));
    int longest = 0;
    const auto notes = notesOf(file, nullptr, nullptr, &longest);
    EXPECT_LE(longest, 4);
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[2].key, 62);
    // The held tick still lies beyond what one delta can express, so this file has a split rest
    // too.
    EXPECT_GT(notes[2].tick, int64_t(0x0FFFFFFF));
}

TEST(MidiWriter, RoundTripKeepsEveryNoteWithinOneTick) {
    // A small piece with a chord, a tie, a repeat and a tempo mark.
    const std::string xml =
        "<score-partwise><part id=\"P1\">"
        "<measure><attributes><divisions>4</divisions></attributes>"
        "<direction><sound tempo=\"96\"/></direction>"
        "<note><pitch><step>C</step><octave>4</octave></pitch><duration>3</duration></note>"
        "<note><pitch><step>E</step><octave>4</octave></pitch><duration>1</duration></note>"
        "<note><pitch><step>G</step><octave>4</octave></pitch><duration>4</duration><tie type=\"start\"/></note>"
        "<barline><repeat direction=\"backward\"/></barline></measure>"
        "<measure><note><pitch><step>G</step><octave>4</octave></pitch><duration>2</duration><tie type=\"stop\"/></note>"
        "<note><pitch><step>A</step><octave>3</octave></pitch><duration>2</duration></note>"
        "<note><chord/><pitch><step>C</step><octave>5</octave></pitch><duration>2</duration></note>"
        "</measure></part></score-partwise>";
    std::vector<NoteEvent> original;
    // Tie markers are left out because the writer skips them, and the lists must line up index by
    // index below.
    for (const auto& e : MidiGenerator::parse(std::string_view(xml), 120))
        if (!e.isRest) original.push_back(e);
    // Guards the comparison: if both lists were empty, the loop would pass without checking
    // anything.
    ASSERT_GE(original.size(), 7u);
    const QByteArray file = MidiWriter::write(original, 120);

    const auto back = MidiGenerator::parseMidiBytes(file, 120, 0);
    ASSERT_EQ(back.size(), original.size());
    // One tick at 120 quarters a minute with 480 ticks each is 1 / 960 s.
    const double tick = 1.0 / 960;
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].midi, original[i].midi) << i;
        EXPECT_NEAR(back[i].start, original[i].start, tick) << i;
        // Just an upper bound, since the early release makes the notes that come back shorter than
        // the originals.
        EXPECT_LE(back[i].duration, original[i].duration + tick) << i;
        EXPECT_EQ(back[i].velocity, original[i].velocity) << i;
        EXPECT_EQ(back[i].bpm, 120) << i;
    }
    // Read at half the tempo: every time doubles and every tempo halves.
    const auto slow = MidiGenerator::parseMidiBytes(file, 60, 0);
    for (size_t i = 0; i < slow.size(); ++i) {
        EXPECT_NEAR(slow[i].start, 2 * back[i].start, 1e-9);
        EXPECT_EQ(slow[i].bpm, 60);
    }
}

}  // namespace
}  // namespace md
