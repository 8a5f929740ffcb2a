#include <gtest/gtest.h>

#include <QSet>
#include <cmath>

#include "features/training/data/course_path.h"
#include "features/training/providers/course_notifier.h"
#include "features/training/widgets/path_node_shimmer.h"

namespace md {
namespace {

CatalogSong song(const QString& slug) {
    CatalogSong s;
    s.slug = slug;
    s.title = QStringLiteral("Title ") + slug;
    return s;
}

CourseState course(const QList<QStringList>& sections, bool loading = false) {
    CourseState state;
    for (const QStringList& slugs : sections) {
        CourseSection section{int(state.sections.size()) + 1, {}};
        for (const QString& slug : slugs) section.songs.append(song(slug));
        state.sections.append(section);
    }
    state.isLoading = loading;
    return state;
}

// One letter per item: B banner, L locked node, o open node, . placeholder.
QString shape(const QList<PathItem>& items) {
    QString out;
    for (const PathItem& item : items) {
        if (std::holds_alternative<BannerItem>(item)) out += 'B';
        if (const auto* node = std::get_if<CourseNodeItem>(&item))
            out += node->isLocked ? 'L' : 'o';
        if (std::holds_alternative<LoadingItem>(item)) out += '.';
    }
    return out;
}

QList<PathItem> build(const CourseState& state, const QSet<QString>& opened, bool debug = false) {
    return buildPathItems(
        state, [&](const QString& slug) { return opened.contains(slug); }, debug);
}

TEST(CoursePath, LocksFollowTheOpenedFlagOfThePreviousSong) {
    const CourseState two = course({{"a", "b"}, {"c", "d"}});
    const struct {
        const char* name;
        CourseState state;
        QSet<QString> opened;
        bool debug;
        QString shape;
    } cases[] = {
        {"nothing opened: only the first song is open", two, {}, false, "BoLBLL"},
        {"opening a unlocks b", two, {"a"}, false, "BooBLL"},
        {"section 2 waits for section 1's last song", two, {"a", "c"}, false, "BooBLo"},
        {"the last song of section 1 unlocks section 2", two, {"a", "b"}, false, "BooBoL"},
        {"the debug preference opens everything", two, {}, true, "BooBoo"},
        {"an empty section shows only its banner", course({{"a"}, {}, {"b"}}), {}, false, "BoBBL"},
        {"five placeholders while the first page loads", course({}, true), {}, false, "....."},
        {"one placeholder after the last node", course({{"a"}}, true), {}, false, "Bo."},
        {"nothing at all", course({}), {}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape(build(c.state, c.opened, c.debug)), c.shape);
    }
}

TEST(CoursePath, NodesCountAcrossSectionsAndNameTheirPredecessor) {
    const QList<PathItem> items = build(course({{"a", "b"}, {"c"}}, true), {"a", "b"});
    const auto& first = std::get<CourseNodeItem>(items[1]);
    const auto& third = std::get<CourseNodeItem>(items[4]);
    EXPECT_EQ(std::get<BannerItem>(items[0]), (BannerItem{"SECTION 1", "First Notes"}));
    EXPECT_EQ(std::get<BannerItem>(items[3]), (BannerItem{"SECTION 2", "Finding the Melody"}));
    EXPECT_EQ(first.index, 0);
    EXPECT_FALSE(first.previousTitle);
    EXPECT_EQ(third.index, 2);
    EXPECT_EQ(third.previousTitle, "Title b");
    EXPECT_EQ(std::get<LoadingItem>(items[5]).index, 3) << "placeholders continue the count";
}

TEST(CoursePath, SectionTitlesRepeatAfterTwentyTwo) {
    const struct {
        int number;
        const char* title;
    } cases[] = {{1, "First Notes"},  {12, "Chord Progressions"}, {22, "Beyond the Page"},
                 {23, "First Notes"}, {24, "Finding the Melody"}, {44, "Beyond the Page"}};
    for (const auto& c : cases) EXPECT_EQ(sectionTitle(c.number), c.title) << c.number;
}

TEST(CoursePath, SelectionStartsAtTheFirstSongAndTogglesByTap) {
    const CourseState state = course({{"a", "b"}});
    EXPECT_EQ(effectiveSelection(std::nullopt, state), "course:a");
    EXPECT_EQ(effectiveSelection(QStringLiteral("course:b"), state), "course:b");
    EXPECT_FALSE(effectiveSelection(std::nullopt, course({{}, {"x"}})))
        << "only the first section's first song is chosen";
    EXPECT_FALSE(effectiveSelection(std::nullopt, course({})));

    std::optional<QString> selected = selectionAfterTap(QStringLiteral("course:a"), "b");
    EXPECT_EQ(selected, "course:b");
    selected = selectionAfterTap(selected, "b");
    EXPECT_FALSE(selected);
    EXPECT_EQ(effectiveSelection(selected, state), "course:a") << "deselecting selects the first";
}

TEST(CoursePath, OnlyASelectedOpenNodeShowsItsCallout) {
    CourseNodeItem node{song("a"), 0, false, std::nullopt};
    EXPECT_TRUE(showsCallout(node, QStringLiteral("course:a")));
    EXPECT_FALSE(showsCallout(node, QStringLiteral("course:b")));
    EXPECT_FALSE(showsCallout(node, std::nullopt));
    node.isLocked = true;
    EXPECT_FALSE(showsCallout(node, QStringLiteral("course:a")));
}

TEST(CoursePath, NodesSwingWithAPeriodOfFive) {
    const double expected[] = {0, 85.5951, 52.9007, -52.9007, -85.5951, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(pathNodeShift(i), expected[i], 1e-3) << i;
        EXPECT_EQ(PathNodeShimmer::horizontalShift(i), pathNodeShift(i)) << "placeholders align";
    }
}

TEST(CoursePath, ShakeRunsThroughItsSegments) {
    const struct {
        double t, wave;
    } ends[] = {{0, 0}, {0.1, 1}, {0.2, 0}, {0.3, -1}, {0.5, 1}, {0.7, -0.5}, {0.9, 0.5}, {1, 0}};
    for (const auto& e : ends) EXPECT_NEAR(shakeWave(e.t), e.wave, 1e-9) << e.t;
    EXPECT_EQ(shakeOffset(0), 0);
    EXPECT_NEAR(shakeOffset(1), 0, 1e-9);
    EXPECT_NEAR(shakeOffset(0.5), 8, 1e-6) << "ease-in-out keeps the middle";
    double widest = 0;
    for (int i = 0; i <= 350; ++i) widest = std::max(widest, std::abs(shakeOffset(i / 350.0)));
    EXPECT_NEAR(widest, 8, 0.05);
}

}  // namespace
}  // namespace md
