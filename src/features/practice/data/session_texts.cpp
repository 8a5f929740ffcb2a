/*
 * Maps a training state, or single figures from it, to display text and colours. The phase decides
 * most results, while the last result, the stars by chunk and the retries left refine them.
 * Nothing is stored between calls, so equal input gives equal output. Indexes are zero-based in
 * the state and become one-based only in the text.
 */
#include "features/practice/data/session_texts.h"

#include <algorithm>
#include <cmath>

namespace md {

using namespace practice_colors;

QString modeTitle(TrainingMode mode) {
    switch (mode) {
        case TrainingMode::amateur:
            return QStringLiteral("Amateur");
        case TrainingMode::performer:
            return QStringLiteral("Performer");
        case TrainingMode::maestro:
            return QStringLiteral("Maestro");
    }
    return {};
}

QString modeSubtitle(TrainingMode mode) {
    switch (mode) {
        case TrainingMode::amateur:
            return QStringLiteral("Relaxed pace · unlimited retries");
        case TrainingMode::performer:
            return QStringLiteral("Stricter grading · 5 retries");
        case TrainingMode::maestro:
            return QStringLiteral("Count-in, metronome, timing graded");
    }
    return {};
}

QString handTitle(HandScope hand) {
    switch (hand) {
        case HandScope::left:
            return QStringLiteral("Left");
        case HandScope::right:
            return QStringLiteral("Right");
        case HandScope::both:
            return QStringLiteral("Both");
    }
    return {};
}

QString measuresTitle(int measures) {
    return measures == 0 ? QStringLiteral("Auto") : QString::number(measures);
}

QString voiceTitle(const QString& characterId) {
    return characterId == QStringLiteral("maestro") ? QStringLiteral("Bruno")
                                                    : QStringLiteral("Lotte");
}

// The demo, count-in, capture, reveal and both feedback phases count as in session.
bool inSession(TrainingPhase phase) {
    return phase != TrainingPhase::idle && phase != TrainingPhase::complete;
}

QString sectionLine(const TrainingState& s) {
    if (s.phase == TrainingPhase::idle) return {};
    return QStringLiteral("Section %1/%2  ·  %3")
        .arg(s.chunkIndex + 1)
        .arg(s.totalChunks)
        .arg(modeTitle(s.settings.mode));
}

QString streakValue(int count, int freezes) {
    // The freeze part appears only from one freeze up; with none, the count stands alone.
    if (freezes >= 1) return QStringLiteral("%1 🧊%2").arg(count).arg(freezes);
    return QString::number(count);
}

QString xpChipValue(int sessionXp) {
    return QString::number(sessionXp) + QStringLiteral(" XP");
}

// With 3 of 5 sections the ring is at 0.6 and shows "3"; with 7 of 5 it is clamped to 1.0 and
// shows the check mark, while the tooltip still says 7/5.
GoalRingFigures goalRing(int chunksToday, int goal) {
    GoalRingFigures f;
    f.met = goal >= 1 && chunksToday >= goal;
    // A goal below 1 is handled first, which avoids dividing by zero; such a goal also never
    // counts as met.
    f.progress = goal < 1 ? 0.0 : std::clamp(double(chunksToday) / goal, 0.0, 1.0);
    f.centre = f.met ? QStringLiteral("✓") : QString::number(chunksToday);
    f.tooltip = QStringLiteral("Daily goal: %1/%2 sections").arg(chunksToday).arg(goal);
    return f;
}

PhaseBadgeLook phaseBadge(TrainingPhase phase) {
    switch (phase) {
        case TrainingPhase::demo:
        case TrainingPhase::reveal:
            return {QStringLiteral("DEMO"), accent, false};
        case TrainingPhase::countIn:
            return {QStringLiteral("COUNT-IN"), accent, true};
        case TrainingPhase::capture:
            return {QStringLiteral("YOUR TURN"), accent, true};
        case TrainingPhase::feedbackPass:
            return {QStringLiteral("PASSED"), green, false};
        case TrainingPhase::feedbackFail:
            return {QStringLiteral("TRY AGAIN"), red, false};
        case TrainingPhase::idle:
        case TrainingPhase::complete:
            break;
    }
    // An empty label stands for no badge, as in the idle and complete phases.
    return {QString(), accent, false};
}

QString statusLine(const TrainingState& s) {
    switch (s.phase) {
        case TrainingPhase::feedbackPass:
            // The result is optional, so its presence is tested before the stars are read; without
            // one, a pass reads "Passed!".
            return s.lastResult && s.lastResult->stars == 3 ? QStringLiteral("Perfect!")
                                                            : QStringLiteral("Passed!");
        case TrainingPhase::feedbackFail:
            return QStringLiteral("Try again!");
        case TrainingPhase::reveal:
            return QStringLiteral("Watch closely...");
        default:
            return {};
    }
}

QColor statusColor(const TrainingState& s) {
    if (s.phase == TrainingPhase::feedbackPass) return green;
    if (s.phase == TrainingPhase::feedbackFail) return red;
    return accent;
}

QString compactInstruction(const TrainingState& s) {
    // Without a beat number, the count-in falls through to the ordinary instruction.
    if (s.phase == TrainingPhase::countIn && s.countdownBeat)
        return QStringLiteral("Ready... ") + QString::number(*s.countdownBeat);
    return s.instruction;
}

namespace {
QString timingPercent(double score) {
    // Rounds to the nearest whole percent: a score of 0.876 gives "88%".
    return QString::number(std::lround(score * 100)) + QLatin1Char('%');
}
}  // namespace

QString resultXpLine(const ChunkResult& r) {
    QString text = QStringLiteral("+%1 XP").arg(r.xp);
    // A missing score means timing was not graded, so the part is left out. A graded score of 0
    // still shows as "timing 0%".
    if (r.timingScore) text += QStringLiteral("  ·  timing ") + timingPercent(*r.timingScore);
    return text;
}

QString resultXpBlock(const ChunkResult& r) {
    QString text = QStringLiteral("+%1 XP").arg(r.xp);
    if (r.timingScore) text += QStringLiteral("\ntiming ") + timingPercent(*r.timingScore);
    return text;
}

std::optional<FeedbackCardLook> feedbackCard(const TrainingState& s) {
    switch (s.phase) {
        case TrainingPhase::feedbackPass: {
            const bool perfect = s.lastResult && s.lastResult->stars == 3;
            return FeedbackCardLook{
                perfect ? QStringLiteral("Perfect! 🎉") : QStringLiteral("Nice work! 👍"), green,
                s.lastResult.has_value(), QString()};
        }
        case TrainingPhase::reveal:
            return FeedbackCardLook{QStringLiteral("Watch closely... 🫣"), accent, false,
                                    QString()};
        case TrainingPhase::feedbackFail:
            return FeedbackCardLook{
                QStringLiteral("Try again! 💪"), red, false,
                s.retriesLeft >= 0 ? QStringLiteral("♥ %1 retries remaining").arg(s.retriesLeft)
                                   : QString()};
        default:
            return std::nullopt;
    }
}

QString retryHearts(int retriesLeft) {
    if (retriesLeft < 0) return {};
    // The cap limits the drawn hearts only: 8 retries give five hearts, 0 gives an empty text.
    return QString(QStringLiteral("♥")).repeated(std::min(retriesLeft, 5));
}

QColor segmentColor(int i, const TrainingState& s) {
    auto it = s.starsByChunk.find(i);
    // Tested before the current chunk, so a current chunk that already has a star is green. With
    // chunkIndex 2 and one star on chunk 4, segments 0, 1 and 4 are green, 2 is accent and 3 is
    // track.
    if (i < s.chunkIndex || (it != s.starsByChunk.end() && it->second >= 1)) return green;
    if (i == s.chunkIndex) return accent;
    return track;
}

QString startButtonText(int resumeChunk) {
    // Index 0 is the beginning, so it counts as a fresh start like a negative value; index 2 reads
    // "CONTINUE FROM SECTION 3".
    if (resumeChunk < 1) return QStringLiteral("START PRACTICE");
    return QStringLiteral("CONTINUE FROM SECTION ") + QString::number(resumeChunk + 1);
}

CompletionFigures completionFigures(const TrainingState& s) {
    CompletionFigures f;
    // Chunks without an entry add nothing, yet still count towards the maximum: 5 chunks with
    // stars 3 and 2 give 5 of 15.
    for (const auto& [chunk, stars] : s.starsByChunk) f.stars += stars;
    f.maxStars = s.totalChunks * 3;
    return f;
}

QString successText(bool academy, const QString& title, int stars, int maxStars, int xp,
                    int streak) {
    QString text = academy ? QStringLiteral("I just completed the lesson ")
                           : QStringLiteral("I just completed training ");
    // An empty title becomes "a piece", so the quotes are never empty.
    text +=
        QLatin1Char('"') + (title.isEmpty() ? QStringLiteral("a piece") : title) + QLatin1Char('"');
    text += QStringLiteral(" on Melodrift! I earned ⭐ %1/%2").arg(stars).arg(maxStars);
    text += QStringLiteral(" stars, 🔥 +%1").arg(xp);
    text += QStringLiteral(" XP, and kept my streak going at %1").arg(streak);
    text += QStringLiteral(" days! Join me on the leaderboard! ");
    return text;
}

QString playerName(const std::optional<QString>& displayName, bool anonymous) {
    // An empty name is treated like a missing one, and a real name wins even for an anonymous
    // user.
    if (displayName && !displayName->isEmpty()) return *displayName;
    return anonymous ? QStringLiteral("Guest") : QStringLiteral("You");
}

}  // namespace md
