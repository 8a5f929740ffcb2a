/*
 * Pins down the geometry of the on-screen keyboard: how many octaves fit a width, which note a key
 * id stands for and which key lies under a point. The layout depends on the size alone, while the
 * note also needs the octave count and TRANS, since the same id means a different note on a wider
 * keyboard. The tests therefore pass the octave count of the layout on to the note lookup.
 */
#include <gtest/gtest.h>

#include "features/piano_mode/data/stage_keyboard.h"

namespace md {
namespace {

// One octave per full 210 of width, held between 3 and 7: 500 / 210 gives 2, raised to 3, and 2000
// gives 9, lowered to 7. The range grows alternately down and up, so 4 octaves add one below (48
// to 36) and 5 add one above (83 to 95).
TEST(StageKeyboard, OctavesRangeAndLabelsByWidth) {
    const struct {
        double width;
        int octaves, lowest, highest;
        const char* firstLabel;
    } cases[] = {
        {500, 3, 48, 83, "C3"},   {630, 3, 48, 83, "C3"},  {840, 4, 36, 83, "C2"},
        {1050, 5, 36, 95, "C2"},  {1260, 6, 24, 95, "C1"}, {1470, 7, 24, 107, "C1"},
        {2000, 7, 24, 107, "C1"},
    };
    for (const auto& c : cases) {
        const StageKeyboardLayout l = layoutStageKeyboard(c.width, 200);
        EXPECT_EQ(l.octaves, c.octaves) << c.width;
        // Must hold before going on, because the first, second and last white keys are read below.
        ASSERT_EQ(int(l.whites.size()), c.octaves * 7);
        EXPECT_EQ(int(l.blacks.size()), c.octaves * 5);
        EXPECT_EQ(stageMidiForKey(QStringLiteral("w0"), l.octaves, 0), c.lowest);
        EXPECT_EQ(stageMidiForKey(l.whites.back().id, l.octaves, 0), c.highest);
        EXPECT_EQ(l.whites[0].label, QString::fromLatin1(c.firstLabel)) << c.width;
        EXPECT_TRUE(l.whites[1].label.isEmpty());
    }
}

// A black key carries the number of the white key to its left: b3 sits after w3, which is F at 53,
// and so sounds 54. An id that names no key gives -1.
TEST(StageKeyboard, KeyIdsToNotes) {
    const struct {
        const char* id;
        int octaves, transpose, note;
    } cases[] = {
        {"w0", 4, 2, 38},  // labelled C2, sounds D2
        {"b0", 3, 0, 49},
        {"b1", 3, 0, 51},
        {"b3", 3, 0, 54},
        {"b5", 3, 0, 58},
        {"w7", 3, 0, 60},
        {"w6", 3, -12, 59 - 12},
        {"b2", 3, 0, -1},  // no black key between E and
                           // F
        {"x3", 3, 0, -1},
        {"w", 3, 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stageMidiForKey(QString::fromLatin1(c.id), c.octaves, c.transpose), c.note)
            << c.id;
    // Labels ignore TRANS: they come from the layout alone.
    EXPECT_EQ(layoutStageKeyboard(840, 200).whites[0].label, QStringLiteral("C2"));
}

TEST(StageKeyboard, HitTestBlackKeysWinWithinTheirHeight) {
    // 3 octaves over 630: white keys 30 wide, black keys 18.6 wide, 62 high.
    const StageKeyboardLayout l = layoutStageKeyboard(630, 100);
    // A black key is centred on the line between two white keys, so b0 reaches from 20.7 to 39.3
    // around x = 30.
    const double blackLeft = 30 - 18.6 / 2, blackRight = blackLeft + 18.6;
    const struct {
        QPointF at;
        const char* key;
    } cases[] = {
        {{blackLeft, 10}, "b0"},
        {{blackRight, 62}, "b0"},  // edges included
        {{blackLeft - 0.1, 10}, "w0"},
        {{25, 63}, "w0"},
        {{31, 80}, "w1"},
        {{629.9, 99}, "w20"},
        {{630, 50}, ""},
        {{-0.1, 50}, ""},
        {{85, 10}, "w2"},    // E-F: no black key
        {{625, 10}, "w20"},  // none after the last white key
    };
    for (const auto& c : cases)
        EXPECT_EQ(l.keyAt(c.at), QString::fromLatin1(c.key)) << c.at.x() << "," << c.at.y();
}

}  // namespace
}  // namespace md
