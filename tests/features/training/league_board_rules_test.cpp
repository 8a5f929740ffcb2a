/*
 * Pins the rules behind the league board and the geometry of the league shield. The rules are free
 * functions fed from small tables of inputs and expected values, with a trace that names the
 * failing row. Progress, percent text and colour are checked on the same row, because the colour
 * is picked from the progress result and has to turn at the same point. The shield needs no window
 * here: its outline path, edge colour and repaint test are called directly.
 */
#include <gtest/gtest.h>

#include "features/training/data/league_board_rules.h"
#include "features/training/widgets/league_shield.h"

namespace md {
namespace {

// With 8 players nobody is demoted; with 9 the last three are. On that board ranks 1 to 5 go up, 6
// stays and 7 to 9 go down, so one neutral rank still parts the two zones.
TEST(LeagueBoardRules, ZonesByRankAndBoardSize) {
    const struct {
        int count;
        QList<int> green;
        QList<int> red;
    } cases[] = {{3, {1, 2, 3}, {}},
                 {8, {1, 2, 3, 4, 5}, {}},
                 {9, {1, 2, 3, 4, 5}, {7, 8, 9}},
                 {15, {1, 2, 3, 4, 5}, {13, 14, 15}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        for (int rank = 1; rank <= c.count; ++rank) {
            const LeagueZone expected = c.green.contains(rank) ? LeagueZone::promotion
                                        : c.red.contains(rank) ? LeagueZone::demotion
                                                               : LeagueZone::none;
            EXPECT_EQ(leagueZone(rank, c.count), expected) << "rank " << rank;
        }
    }
}

// The initial is the first whole character in upper case, which can be longer than one letter: "ß"
// gives "SS". The name is not trimmed, so a leading blank counts as having no initial, just like
// an empty name.
TEST(LeagueBoardRules, AvatarInitials) {
    const struct {
        QString name;
        QString initial;
    } cases[] = {
        {QStringLiteral("blue fox"), QStringLiteral("B")},
        {QStringLiteral("ada"), QStringLiteral("A")},
        {QString(), QStringLiteral("?")},
        {QStringLiteral(" leading blank"), QStringLiteral("?")},
        {QStringLiteral("😀 smile"), QStringLiteral("😀")},  // a surrogate pair stays whole
        {QStringLiteral("e\u0301clair"), QStringLiteral("E\u0301")},  // with its combining accent
        {QStringLiteral("ßtraße"), QStringLiteral("SS")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(avatarInitial(c.name), c.initial);
    }
}

TEST(LeagueBoardRules, AvatarGradientBySumOfCodeUnits) {
    EXPECT_EQ(avatarGradientIndex(QStringLiteral("ab")), 0);  // 97 + 98 = 195
    // 97 % 5 is 2: the sum wraps at five, which keeps the index between 0 and 4.
    EXPECT_EQ(avatarGradientIndex(QStringLiteral("a")), 97 % 5);
    EXPECT_EQ(avatarGradientIndex(QString()), 0);
    EXPECT_EQ(avatarGradient(0), std::make_pair(QRgb(0xFFEC4899), QRgb(0xFFF43F5E)));
    EXPECT_EQ(avatarGradient(4), std::make_pair(QRgb(0xFFF59E0B), QRgb(0xFFFBBF24)));
}

TEST(LeagueBoardRules, DailyProgressAndPercent) {
    // The percent is cut, not rounded: 2 of 3 is 66.67 and reads "66%". Progress stops at 1 for 10
    // of 8, and a goal of 0 gives 0 instead of a division by zero.
    const struct {
        int chunks;
        int goal;
        double progress;
        const char* percent;
        QRgb color;
    } cases[] = {{2, 3, 2.0 / 3, "66%", kRankGold},    {10, 8, 1, "100%", kGoalMetTurquoise},
                 {8, 8, 1, "100%", kGoalMetTurquoise}, {0, 15, 0, "0%", kRankGold},
                 {1, 8, 0.125, "12%", kRankGold},      {3, 0, 0, "0%", kRankGold}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chunks << " of " << c.goal);
        EXPECT_DOUBLE_EQ(dailyProgress(c.chunks, c.goal), c.progress);
        EXPECT_EQ(dailyPercentText(c.chunks, c.goal), QString::fromLatin1(c.percent));
        EXPECT_EQ(progressColor(dailyProgress(c.chunks, c.goal)), c.color);
    }
}

TEST(LeagueBoardRules, RankBadgeFills) {
    EXPECT_EQ(rankBadgeFill(1), kRankGold);
    EXPECT_EQ(rankBadgeFill(2), kRankSilver);
    EXPECT_EQ(rankBadgeFill(3), kRankBronze);
    EXPECT_EQ(rankBadgeFill(4), std::nullopt);
}

TEST(LeagueShield, OutlineAndRaisedEdge) {
    const QPainterPath outline = ShieldPainter::outline(QSizeF(100, 100));
    const QRectF bounds = outline.boundingRect();
    EXPECT_DOUBLE_EQ(bounds.left(), 10);
    EXPECT_DOUBLE_EQ(bounds.right(), 90);
    EXPECT_DOUBLE_EQ(bounds.top(), 10);
    EXPECT_NEAR(bounds.bottom(), 98, 0.01);
    // The edge is the fill at 72 percent brightness with its alpha kept: 243, 201 and 105 become
    // 175, 145 and 76 after rounding.
    EXPECT_EQ(ShieldPainter::edgeColor(QColor::fromRgba(0x80F3C969)), QColor(175, 145, 76, 0x80));
    EXPECT_FALSE(ShieldPainter(Qt::red).shouldRepaint(ShieldPainter(Qt::red)));
    EXPECT_TRUE(ShieldPainter(Qt::red).shouldRepaint(ShieldPainter(Qt::blue)));
}

}  // namespace
}  // namespace md
