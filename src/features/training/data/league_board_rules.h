// How league rows and practice stats are drawn, apart from any widget: rank
// badges, promotion and demotion zones, avatar initials and gradients, and
// the daily goal's progress.
#pragma once
#include <QColor>
#include <QString>
#include <optional>
#include <utility>

namespace md {

inline constexpr QRgb kRankGold = 0xFFF3C969;
inline constexpr QRgb kRankSilver = 0xFFC0C0C0;
inline constexpr QRgb kRankBronze = 0xFFCD7F32;
inline constexpr QRgb kPromotionGreen = 0xFF05E772;
inline constexpr QRgb kDemotionRed = 0xFFFF4D4D;
inline constexpr QRgb kTrackBeige = 0xFFECE6D8;
inline constexpr QRgb kGoalMetTurquoise = 0xFF5EEAD4;

// The filled badge of ranks 1 to 3; nothing for an outlined badge.
std::optional<QRgb> rankBadgeFill(int rank);

enum class LeagueZone { none, promotion, demotion };
// Ranks 1 to 5 promote; the last three demote on boards of nine or more.
LeagueZone leagueZone(int rank, int count);

// The first grapheme of the first word (words split at single blanks),
// upper-cased; "?" when that word is empty.
QString avatarInitial(const QString& name);
// The sum of the name's UTF-16 code units mod 5.
int avatarGradientIndex(const QString& name);
std::pair<QRgb, QRgb> avatarGradient(int index);

// Chunks passed today over the daily goal, clamped to 0..1; 0 for a goal
// below 1.
double dailyProgress(int chunksToday, int dailyGoal);
// The progress as a whole, truncated percentage: "66%".
QString dailyPercentText(int chunksToday, int dailyGoal);
// Gold before the goal is met, turquoise from then on.
QRgb progressColor(double progress);

}  // namespace md
