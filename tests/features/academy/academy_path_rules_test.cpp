/*
 * Checks the rules of the academy's path as plain functions, without a screen, store or server.
 * Each test builds a course with academyCourse() and a progress state with progressWith(), then
 * compares results with expected values, mostly from tables. Node ids read as section, dash, node,
 * and eight sections make up a part; the rules on reach, selection, scrolling and graduation all
 * rest on these two conventions.
 */
#include <gtest/gtest.h>

#include "academy_fixture.h"
#include "features/academy/data/academy_path_rules.h"

namespace md {
namespace {

using namespace academy;

// Unlocked and completed are set independently: completing an id here does not unlock it, which
// lets a test hold one without the other. Completed nodes get 2 stars.
AcademyProgressState progressWith(QStringList unlocked, QStringList completed = {}) {
    AcademyProgressState state;
    state.unlocked = std::move(unlocked);
    for (const QString& id : completed) state.progress[id] = {true, 2};
    return state;
}

TEST(AcademyPathRules, PartsSectionsAndReach) {
    // The pairs sit on the borders: section 8 still belongs to part 1 and section 9 begins part 2.
    const struct {
        int index;
        int part;
    } parts[] = {{1, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 3}, {24, 3}};
    for (const auto& c : parts) EXPECT_EQ(partOfSection(c.index), c.part) << c.index;

    EXPECT_EQ(sectionOfNodeId(QStringLiteral("12-3")), 12);
    // A section number that cannot be read falls back to 1.
    EXPECT_EQ(sectionOfNodeId(QStringLiteral("x-3")), 1);

    const AcademyCurriculum course = test::academyCourse(24);
    EXPECT_EQ(reachedSection(course, progressWith({})), 1);
    // The highest unlocked section counts, not the last in the list: 1-1, 3-1 and 2-2 give 3.
    EXPECT_EQ(reachedSection(course, progressWith({"1-1", "3-1", "2-2"})), 3);
    EXPECT_EQ(reachedSection(course, progressWith({"5-1", "3-1"})), 5);
    // Only sections of the course count, so an empty course stays at 1 although "5-1" is unlocked.
    EXPECT_EQ(reachedSection(AcademyCurriculum{}, progressWith({"5-1"})), 1);
    EXPECT_FALSE(isSectionLocked(3, 3));
    EXPECT_TRUE(isSectionLocked(4, 3));

    // "1-1" is open whatever the stored list holds.
    EXPECT_TRUE(isNodeUnlocked(QStringLiteral("1-1"), progressWith({"2-1"})));
    EXPECT_FALSE(isNodeUnlocked(QStringLiteral("1-2"), progressWith({"2-1"})));
    EXPECT_TRUE(isPartUnlocked(1, progressWith({})));
    // The last node of part 1 is not enough; a part opens with an unlocked node of its own, such
    // as 9-1 for part 2.
    EXPECT_FALSE(isPartUnlocked(2, progressWith({"8-4"})));
    EXPECT_TRUE(isPartUnlocked(2, progressWith({"9-1"})));
    EXPECT_TRUE(isPartUnlocked(3, progressWith({"17-1"})));
}

TEST(AcademyPathRules, GraduationNeedsEveryNodeOfTheLastPart) {
    // Sections 17 to 24 with four nodes each give the 32 nodes of part 3.
    QStringList all;
    for (int s = 17; s <= 24; ++s)
        for (int n = 1; n <= 4; ++n) all << QStringLiteral("%1-%2").arg(s).arg(n);
    EXPECT_TRUE(hasGraduated(progressWith({}, all)));
    QStringList missing = all;
    missing.removeAll(QStringLiteral("20-3"));
    // All 32 are unlocked here and only 20-3 is not completed, so unlocking alone does not count.
    EXPECT_FALSE(hasGraduated(progressWith(all, missing)));
}

TEST(AcademyPathRules, AutomaticSelection) {
    const AcademyCurriculum course = test::academyCourse(24);
    // The target is an unlocked node not yet completed, together with its part. With 1-1 done and
    // 9-1 open, the choice moves to part 2. If every open node is done, it returns to 1-1 in part
    // 1, even when 24-4 was the last.
    const struct {
        const char* label;
        AcademyProgressState progress;
        std::optional<SelectionTarget> target;
    } cases[] = {
        {"nothing done", progressWith({"1-1"}), SelectionTarget{"1-1", 1}},
        {"next open node", progressWith({"1-1", "1-2"}, {"1-1"}), SelectionTarget{"1-2", 1}},
        {"open node of part 2", progressWith({"1-1", "9-1"}, {"1-1"}), SelectionTarget{"9-1", 2}},
        {"all open done", progressWith({"1-1", "24-4"}, {"1-1", "24-4"}),
         SelectionTarget{"1-1", 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(autoSelectionTarget(course, c.progress), c.target);
    }
    EXPECT_EQ(autoSelectionTarget(AcademyCurriculum{}, progressWith({})), std::nullopt);
}

TEST(AcademyPathRules, ScrollOffsetsWalkTheNodesPart) {
    const AcademyCurriculum course = test::academyCourse(24);
    // A node takes 120, the first one starts at 112, and 32 separates two sections. So 1-3 lies at
    // 112 + 2 * 120 = 352, and 2-1 at 112 + 4 * 120 + 32 + 112 = 736. Ids without a node in the
    // course give no offset.
    const struct {
        const char* id;
        std::optional<int> offset;
    } cases[] = {
        {"1-1", 112},
        {"1-3", 112 + 240},
        {"2-1", 112 + 480 + 32 + 112},
        {"9-1", 112},  // part 2 starts again at 0
        {"10-2", 112 + 480 + 32 + 112 + 120},
        {"9-9", std::nullopt},
        {"3", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(nodeScrollOffset(QString::fromLatin1(c.id), course), c.offset);
    }
    // The target lies 108 above the node's offset and is held between 0 and the maximum: 112 gives
    // 4, 50 would fall below 0, and 3000 is cut to 900.
    EXPECT_EQ(scrollTargetFor(112, 5000), 4);
    EXPECT_EQ(scrollTargetFor(50, 5000), 0);
    EXPECT_EQ(scrollTargetFor(3000, 900), 900);
}

TEST(AcademyPathRules, TestOutNodesAndTexts) {
    // Section 4 is built with three nodes. The test-out is the fourth node, so that section has
    // none, and neither has section 0, which does not exist.
    const AcademyCurriculum course = test::academyCourse(8, {}, {4});
    ASSERT_TRUE(testOutNode(3, course));
    EXPECT_EQ(testOutNode(3, course)->id, QStringLiteral("3-4"));
    EXPECT_EQ(testOutNode(4, course), std::nullopt);
    EXPECT_EQ(testOutNode(0, course), std::nullopt);

    // The glyphs repeat after eight sections, so 9 shows the same as 1.
    EXPECT_EQ(sectionGlyph(1), QStringLiteral("🎼"));
    EXPECT_EQ(sectionGlyph(8), QStringLiteral("𝄞"));
    EXPECT_EQ(sectionGlyph(9), QStringLiteral("🎼"));
    EXPECT_EQ(sectionGlyph(0), QStringLiteral("𝄞"));  // taken non-negative
    EXPECT_EQ(handLabel(QStringLiteral("left")), QStringLiteral("Left Hand Only"));
    EXPECT_EQ(handLabel(QStringLiteral("right")), QStringLiteral("Right Hand Only"));
    // The match is exact in case, and what is neither "left" nor "right" gets the label for both
    // hands.
    EXPECT_EQ(handLabel(QStringLiteral("Left")), QStringLiteral("Both Hands Together"));
    EXPECT_EQ(lockedPartMessage(1),
              QStringLiteral("Complete all Section 8 lessons to unlock Part 2."));
    EXPECT_EQ(lockedPartMessage(2),
              QStringLiteral("Complete all Section 16 lessons to unlock Part 3."));
    EXPECT_NEAR(pathShift(0), 0, 1e-9);
    EXPECT_NEAR(pathShift(1), 85.6, 0.1);
}

TEST(AcademyPathRules, LessonAddressHasOneSlashAndAnEncodedPath) {
    // Slashes at the end of the base are dropped, even two of them. Characters such as ' ( ) ! * ~
    // stay as they are, but & = ? # and + are encoded, since they would otherwise end or change
    // the query value. The é becomes its two UTF-8 bytes, %C3%A9.
    const struct {
        const char* base;
        const char* path;
        const char* url;
    } cases[] = {
        {"https://api.example", "a b/c.mxl",
         "https://api.example/api/v1/scores/download?path=a%20b%2Fc.mxl"},
        {"https://staging.example/", "x.musicxml",
         "https://staging.example/api/v1/scores/download?path=x.musicxml"},
        {"https://dev.example//", "", "https://dev.example/api/v1/scores/download?path="},
        {"https://api.example", "it's (1)!*~_-.mxl",
         "https://api.example/api/v1/scores/download?path=it's%20(1)!*~_-.mxl"},
        {"https://api.example", "a&b=c?d#é+",
         "https://api.example/api/v1/scores/download?path=a%26b%3Dc%3Fd%23%C3%A9%2B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The table holds an é, so the texts have to be read as UTF-8; Latin-1 would make two
        // characters of it.
        EXPECT_EQ(lessonDownloadUrl(QString::fromUtf8(c.base), QString::fromUtf8(c.path)),
                  QString::fromUtf8(c.url));
    }
    EXPECT_EQ(lessonPieceId(QStringLiteral("3-2")), QStringLiteral("academy:3-2"));
}

}  // namespace
}  // namespace md
