/*
 * Lookups and small calculations for drawing league rows and the daily goal. Each function works
 * from its arguments alone, and ranks, goals or gradient indexes outside the expected range get a
 * plain fallback instead of failing.
 */
#include "features/training/data/league_board_rules.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace md {

std::optional<QRgb> rankBadgeFill(int rank) {
    switch (rank) {
        case 1:
            return kRankGold;
        case 2:
            return kRankSilver;
        case 3:
            return kRankBronze;
        default:
            return std::nullopt;
    }
}

LeagueZone leagueZone(int rank, int count) {
    if (rank >= 1 && rank <= 5) return LeagueZone::promotion;
    // The minimum of nine keeps the zones apart: on a board of nine, ranks 1 to 5 promote, 7 to 9
    // demote and 6 stays.
    if (count >= 9 && rank > count - 3) return LeagueZone::demotion;
    return LeagueZone::none;
}

QString avatarInitial(const QString& name) {
    const QString word = name.section(QLatin1Char(' '), 0, 0);
    if (word.isEmpty()) return QStringLiteral("?");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
    // A grapheme can span several code units, as an emoji or a letter with a combining accent
    // does, so taking one QChar could cut it in half.
    const qsizetype end = graphemes.toNextBoundary();
    return word.left(end > 0 ? end : 1).toUpper();
}

int avatarGradientIndex(const QString& name) {
    int sum = 0;
    for (QChar c : name) sum += c.unicode();
    // The divisor matches the five entries in avatarGradient. "Ann" sums to 65 + 110 + 110 = 285,
    // which gives index 0.
    return sum % 5;
}

std::pair<QRgb, QRgb> avatarGradient(int index) {
    static const std::pair<QRgb, QRgb> gradients[] = {{0xFFEC4899, 0xFFF43F5E},
                                                      {0xFF3B82F6, 0xFF60A5FA},
                                                      {0xFF8B5CF6, 0xFFA78BFA},
                                                      {0xFF10B981, 0xFF34D399},
                                                      {0xFFF59E0B, 0xFFFBBF24}};
    return gradients[std::clamp(index, 0, 4)];
}

double dailyProgress(int chunksToday, int dailyGoal) {
    // Also keeps the division below from meeting a goal of zero.
    if (dailyGoal < 1) return 0;
    return std::clamp(double(chunksToday) / dailyGoal, 0.0, 1.0);
}

QString dailyPercentText(int chunksToday, int dailyGoal) {
    // Whole numbers, so 2 of 3 truncates to 66 without rounding noise.
    const int percent = dailyGoal < 1 ? 0 : std::clamp(chunksToday, 0, dailyGoal) * 100 / dailyGoal;
    return QString::number(percent) + QLatin1Char('%');
}

QRgb progressColor(double progress) {
    return progress >= 1 ? kGoalMetTurquoise : kRankGold;
}

}  // namespace md
