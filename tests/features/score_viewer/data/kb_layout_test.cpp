/*
 * Checks the arithmetic that places piano keys, without drawing anything. A layout is an octave
 * count and the MIDI note of its first C, chosen either from a width in pixels or from a range of
 * notes. The key geometry then combines a layout with a width, a height and a top edge to give
 * rectangles and centres, and the octave labels follow from the same layout.
 */
#include <gtest/gtest.h>

#include <QHash>

#include "features/score_viewer/data/kb_layout.h"

namespace md {
namespace {

TEST(OctavesForWidth, PicksTheCountNearestTo26PixelKeys) {
    struct Case {
        double width;
        int octaves;
    };
    // The key width is compared, not the rounded octave count. At 808 px, four octaves give keys
    // of 28.86 px and five give 23.09, so four is nearer to 26; at 809 px the widths are 28.89 and
    // 23.11, and five wins. The count stays between 4 and 8, as 0 and 1920 show.
    const Case cases[] = {{0, 4},   {400, 4},  {665, 4},  {700, 4},  {808, 4},  {809, 5},
                          {900, 5}, {1000, 6}, {1080, 6}, {1200, 7}, {1366, 8}, {1920, 8}};
    for (const Case& c : cases) EXPECT_EQ(octavesForWidth(c.width), c.octaves) << c.width;
}

TEST(KbLayout, ForWidthKeepsMiddleCNearTheMiddle) {
    // Half the octaves, rounded down, lie below middle C (60): with 8 the first note is 60 - 48 =
    // 12, with 5 it is 60 - 24 = 36.
    EXPECT_EQ(KbLayout::forWidth(1920), (KbLayout{8, 12}));
    EXPECT_EQ(KbLayout::forWidth(1080), (KbLayout{6, 24}));
    EXPECT_EQ(KbLayout::forWidth(900), (KbLayout{5, 36}));
    EXPECT_EQ(KbLayout::forWidth(700), (KbLayout{4, 36}));
}

TEST(KbLayout, ForRangeStartsAtTheCBelowAndGivesTheHighestNoteAKey) {
    struct Case {
        int lo, hi, octaves, first, last;
    };
    // For 62 to 85 the first key is the C at 60, and 85 falls in the third octave from there, so
    // the last key is 60 + 36 - 1 = 95.
    const Case cases[] = {
        {60, 72, 2, 60, 83},  // one octave is raised to two
        {62, 85, 3, 60, 95},  {59, 61, 2, 48, 71},
        {48, 84, 4, 48, 95},  // 84 is a C three octaves up: it still gets a key
        {60, 83, 2, 60, 83},  {60, 84, 3, 60, 95},
        {21, 108, 7, 12, 95},  // wider than seven octaves is cut at the top
        {70, 60, 2, 60, 83},   // a reversed range still makes a keyboard
    };
    for (const Case& c : cases) {
        const KbLayout l = KbLayout::forRange(c.lo, c.hi);
        EXPECT_EQ(l.octaves, c.octaves) << c.lo << ".." << c.hi;
        EXPECT_EQ(l.lowMidi, c.first) << c.lo << ".." << c.hi;
        EXPECT_EQ(l.highMidi(), c.last) << c.lo << ".." << c.hi;
    }
    EXPECT_TRUE(KbLayout::forRange(48, 84).covers(84));
}

TEST(KbLayout, EqualFieldsCompareAndHashEqual) {
    const KbLayout a{4, 36};
    const KbLayout b = KbLayout::forWidth(700);
    EXPECT_EQ(a, b);
    // Equal layouts must hash equally, or a hash lookup could miss an entry that is there.
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(a, kDefaultRollLayout);
    EXPECT_FALSE(a == (KbLayout{4, 24}));
    EXPECT_FALSE(a == (KbLayout{5, 36}));
    // The fields are combined in order, so swapped values hash apart.
    EXPECT_NE(qHash(KbLayout{4, 5}), qHash(KbLayout{5, 4}));
    EXPECT_EQ(a.whiteKeys(), 28);
}

TEST(KeyGeometry, PlacesWhiteAndBlackKeysByTheCentreTable) {
    // Four octaves have 28 white keys, so a width of 280 makes each 10 wide. The top edge is at
    // 10, which shifts every rectangle down.
    const KeyGeometry g{KbLayout{4, 36}, 280, 100, 10};
    EXPECT_DOUBLE_EQ(g.whiteWidth(), 10);
    EXPECT_EQ(g.whiteKeyMidi(0), 36);
    EXPECT_EQ(g.whiteKeyMidi(2), 40);   // E
    EXPECT_EQ(g.whiteKeyMidi(3), 41);   // F
    EXPECT_EQ(g.whiteKeyMidi(7), 48);   // the next C
    EXPECT_EQ(g.whiteKeyMidi(27), 83);  // the last B
    EXPECT_EQ(g.whiteKeyRect(3), QRectF(30, 10, 10, 100));
    struct Case {
        int midi;
        double centre;
    };
    // Black keys are centred on a border between white keys, such as 37 at 10. Note 60 is two
    // octaves up, so its centre is 14 * 10 + 5 = 145.
    const Case centres[] = {{36, 5},  {37, 10}, {40, 25}, {41, 35},
                            {42, 40}, {46, 60}, {47, 65}, {60, 145}};
    for (const Case& c : centres) EXPECT_DOUBLE_EQ(g.centerX(c.midi), c.centre) << c.midi;
    const QRectF black = g.blackKeyRect(37);
    EXPECT_DOUBLE_EQ(black.width(), 6.2);
    EXPECT_DOUBLE_EQ(black.center().x(), 10);
    EXPECT_DOUBLE_EQ(black.top(), 10);
    EXPECT_DOUBLE_EQ(black.height(), 62);
    // A note's column is narrower than its key: 5.6 against 6.2 for a black key, 8.4 against 10
    // for a white one.
    EXPECT_DOUBLE_EQ(g.noteColumnWidth(37), 5.6);
    EXPECT_DOUBLE_EQ(g.noteColumnWidth(36), 8.4);
}

TEST(KeyGeometry, CoversWholeOctavesOnly) {
    // Four octaves from 36 hold 48 notes, so 83 is the last and the C at 84 is already outside.
    const KbLayout l{4, 36};
    EXPECT_TRUE(l.covers(36));
    EXPECT_TRUE(l.covers(83));
    EXPECT_FALSE(l.covers(35));
    EXPECT_FALSE(l.covers(84));
    EXPECT_FALSE(l.covers(100));
}

TEST(OctaveLabel, NamesEachCWithMiddleCAsC4) {
    const KbLayout l{4, 36};
    // The index counts white keys, so every seventh one is a C and the others get an empty label.
    EXPECT_EQ(octaveLabel(l, 0), QStringLiteral("C2"));
    EXPECT_EQ(octaveLabel(l, 21), QStringLiteral("C5"));  // MIDI 72, the last labelled key
    EXPECT_EQ(octaveLabel(l, 1), QString());
    EXPECT_EQ(octaveLabel(KbLayout{8, 12}, 0), QStringLiteral("C0"));
    EXPECT_EQ(octaveLabel(KbLayout{2, 60}, 0), QStringLiteral("C4"));
}

}  // namespace
}  // namespace md
