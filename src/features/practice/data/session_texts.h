// The words, colours and figures the practice screen shows for a session
// state: status lines, badges, chips, the goal ring, the feedback card, the
// start button, the success text. Pure functions, so the screen's views
// only lay them out.
#pragma once
#include <QColor>
#include <QString>
#include <optional>

#include "features/practice/data/training_state.h"

namespace md {

namespace practice_colors {
inline const QColor accent{0xF3, 0xC9, 0x69};
inline const QColor green{0x05, 0xE7, 0x72};
inline const QColor red{0xFF, 0x4D, 0x4D};
inline const QColor grey{0x9C, 0xA3, 0xAF};
inline const QColor surface{0x10, 0x1D, 0x31};
inline const QColor panel{0x0A, 0x14, 0x22};
inline const QColor border{0x1E, 0x2E, 0x48};
inline const QColor track{0x18, 0x28, 0x3F};
inline const QColor background{0x06, 0x0D, 0x18};
inline const QColor paper{0xF3, 0xEF, 0xE6};
inline const QColor cream{0xFB, 0xF8, 0xF1};
inline const QColor creamBorder{0xDD, 0xD3, 0xBA};
inline const QColor accentBorder{0xD4, 0xA5, 0x32};
}  // namespace practice_colors

QString modeTitle(TrainingMode mode);
QString modeSubtitle(TrainingMode mode);
QString handTitle(HandScope hand);
QString measuresTitle(int measures);             // "Auto" for 0
QString voiceTitle(const QString& characterId);  // "Bruno" / "Lotte"

bool inSession(TrainingPhase phase);

// "Section 2/5  ·  Amateur"; empty while idle.
QString sectionLine(const TrainingState& s);
// "12" or "12 🧊2".
QString streakValue(int count, int freezes);
QString xpChipValue(int sessionXp);

struct GoalRingFigures {
    bool met = false;
    double progress = 0;
    QString centre;
    QString tooltip;
    bool operator==(const GoalRingFigures&) const = default;
};
GoalRingFigures goalRing(int chunksToday, int goal);

struct PhaseBadgeLook {
    QString label;
    QColor color;
    bool animate = false;
};
PhaseBadgeLook phaseBadge(TrainingPhase phase);

// The compact strip's status line and its colour; empty outside feedback and reveal.
QString statusLine(const TrainingState& s);
QColor statusColor(const TrainingState& s);
// "Ready... 3" during the count-in, else the instruction.
QString compactInstruction(const TrainingState& s);

// "+30 XP" or "+30 XP  ·  timing 88%".
QString resultXpLine(const ChunkResult& r);
// The panel's form: "+30 XP" or "+30 XP\ntiming 88%".
QString resultXpBlock(const ChunkResult& r);

struct FeedbackCardLook {
    QString title;
    QColor color;
    bool showsResult = false;
    QString retriesLine;  // empty: none
};
// None outside feedbackPass, feedbackFail and reveal.
std::optional<FeedbackCardLook> feedbackCard(const TrainingState& s);

// The hearts of the panel ("♥" × retries, at most 5); empty for unlimited.
QString retryHearts(int retriesLeft);

// The colour of chunk segment i; transparent `track` segments are the compact strip's choice.
QColor segmentColor(int i, const TrainingState& s);

QString startButtonText(int resumeChunk);

struct CompletionFigures {
    int stars = 0;
    int maxStars = 0;
};
CompletionFigures completionFigures(const TrainingState& s);
QString successText(bool academy, const QString& title, int stars, int maxStars, int xp,
                    int streak);
// The display name, else "Guest" for an anonymous user, else "You".
QString playerName(const std::optional<QString>& displayName, bool anonymous);

}  // namespace md
