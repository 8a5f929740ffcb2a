/*
 * Checks PlaybackState as a plain value, with no player, clock or file involved. States are built
 * with designated initialisers or by setting fields, then read back through key naming, equality,
 * hashing, make and copyWith. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "features/playback/playback_state.h"

namespace md {
namespace {

TEST(PlaybackState, Defaults) {
    const PlaybackState s;
    EXPECT_FALSE(s.isPlaying);
    EXPECT_EQ(s.bpm, 80);
    EXPECT_EQ(s.instrument, Instrument::piano);
    EXPECT_EQ(s.audioMode, PlaybackAudioMode::solo);
    EXPECT_TRUE(s.selectedStems.isEmpty());
    EXPECT_FALSE(s.scanId);
    EXPECT_FALSE(s.selectedStem());
}

TEST(PlaybackState, TransposedKeyNames) {
    struct Case {
        std::optional<int> fifths;
        std::optional<QString> mode;
        int offset;
        const char* name;
    };
    // The fifths and mode give a root, which the offset then moves: 2 fifths is D, and three
    // semitones down is B. Nine fifths is out of range and falls back to C or Am. In the last row
    // seven sharps is C#, pitch class 1, and 2147483647 leaves 7 modulo 12, so the name is that of
    // class 8, Ab; adding 1 to that offset directly would overflow an int.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0, "C"},
        {-3, QStringLiteral("major"), 0, "Eb"},
        {2, QStringLiteral("major"), -3, "B"},
        {-3, QStringLiteral("minor"), 2, "Dm"},
        {-3, QStringLiteral("minor"), 0, "Cm"},
        {3, QStringLiteral("minor"), 0, "F#m"},
        {2, QStringLiteral("major"), 12, "D"},
        {0, QStringLiteral("major"), -1, "B"},
        {9, QStringLiteral("major"), 0, "C"},
        {9, QStringLiteral("minor"), 0, "Am"},
        {-2, QStringLiteral("Minor"), 0, "Bb"},  // only lower-case "minor" counts
        {0, QStringLiteral("dorian minor"), 0, "Am"},
        {7, std::nullopt, 2147483647, "Ab"},
    };
    for (const auto& c : cases) {
        PlaybackState s;
        s.originalFifths = c.fifths;
        s.originalMode = c.mode;
        s.semitoneOffset = c.offset;
        EXPECT_EQ(s.transposedKeyName(), QString::fromLatin1(c.name)) << c.name;
    }
}

TEST(PlaybackState, EqualityHashAndStems) {
    PlaybackState a = PlaybackState{.selectedStems = {StemType::vocals, StemType::drums}};
    PlaybackState b = PlaybackState{.selectedStems = {StemType::drums, StemType::vocals}};
    // Selection order is part of the value, so the same two stems swapped make a different state.
    EXPECT_NE(a, b);
    PlaybackState c = a;
    EXPECT_EQ(a, c);
    EXPECT_EQ(qHash(a), qHash(c));
    // A scanId that is present but holds a null string must hash apart from an absent one.
    QSet<size_t> hashes = {qHash(a), qHash(b), qHash(PlaybackState{}), qHash(PlaybackState{.scanId = QString()})};
    EXPECT_EQ(hashes.size(), 4);

    auto one = PlaybackState::make({}, StemType::vocals);
    EXPECT_EQ(one.selectedStems, QList<StemType>{StemType::vocals});
    EXPECT_EQ(one.selectedStem(), StemType::vocals);
    // The stem argument fills an empty list only; a list that already has entries wins.
    auto kept = PlaybackState::make(PlaybackState{.selectedStems = {StemType::bass}}, StemType::vocals);
    EXPECT_EQ(kept.selectedStems, QList<StemType>{StemType::bass});
}

TEST(PlaybackState, CopyWithReplacesOnlyGivenFields) {
    const PlaybackState s{.bpm = 100, .scanId = QStringLiteral("abc"), .originalFifths = 2};
    const PlaybackState t = s.copyWith({.isPlaying = true, .instrument = Instrument::flute});
    EXPECT_TRUE(t.isPlaying);
    EXPECT_EQ(t.instrument, Instrument::flute);
    EXPECT_EQ(t.bpm, 100);
    EXPECT_EQ(t.scanId, QStringLiteral("abc"));
    // An absent value never clears a field.
    EXPECT_EQ(s.copyWith({.scanId = std::nullopt}).scanId, QStringLiteral("abc"));
    EXPECT_EQ(s.copyWith({}), s);
}

TEST(Instrument, GeneralMidiPrograms) {
    const std::pair<Instrument, int> cases[] = {{Instrument::piano, 0},
                                                {Instrument::violin, 40},
                                                {Instrument::flute, 73},
                                                {Instrument::guitar, 25},
                                                {Instrument::clarinet, 71}};
    for (const auto& [i, program] : cases) EXPECT_EQ(gmProgram(i), program);
    // A sixth instrument fails here until this test is extended.
    EXPECT_EQ(allInstruments().size(), 5u);
}

}  // namespace
}  // namespace md
