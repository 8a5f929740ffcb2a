/*
 * Pure functions that turn a step number, an animation value or a drag distance into text, numbers
 * and positions, keeping no state between calls. The crop functions build on one another:
 * dragCorner holds a corner inside its cropRange, and cropCornerPixels moves it toward its
 * cropSnapTarget. The flow class passes in parts of its state and stores or shows what comes back,
 * so the button's label and its enabled state must be changed together here.
 */
#include "features/onboarding/data/onboarding_rules.h"

#include <QUrl>
#include <algorithm>
#include <cmath>

namespace md::onboarding {

QStringList tapInstrument(QStringList chosen, const QString& name, bool multiSelect) {
    // Single choice replaces the whole list, so tapping the chosen instrument again leaves it
    // chosen.
    if (!multiSelect) return {name};
    if (chosen.contains(name)) {
        // The last entry cannot be removed: with [Piano] a tap on Piano changes nothing, with
        // [Piano, Violin] it leaves [Violin].
        if (chosen.size() > 1) chosen.removeAll(name);
        return chosen;
    }
    chosen.append(name);
    return chosen;
}

QStringList applyMultiSelect(QStringList chosen, bool multiSelect) {
    if (!multiSelect && chosen.size() > 1) return {chosen.first()};
    return chosen;
}

// Each test relies on the ones above having failed, so the order must stay ascending. A bound
// belongs to the band after it: 0.25 already gives the clefs text.
QString scanStatusText(double v) {
    if (v == 0) return QStringLiteral("Ready to Scan");
    if (v < 0.25) return QStringLiteral("Analyzing layout & staff lines...");
    if (v < 0.55) return QStringLiteral("Locating clefs & keys (42%)...");
    if (v < 0.85) return QStringLiteral("Detecting pitches & durations (78%)...");
    if (v < 1) return QStringLiteral("Assembling notation & MIDI...");
    return QStringLiteral("Scan complete! 103 notes detected.");
}

int xpCounter(double v) {
    // Rounds down, so 50 appears only once v reaches 1: 0.5 gives 25 and 0.99 gives 49.
    return int(std::floor(50 * std::clamp(v, 0.0, 1.0)));
}

std::optional<XpChip> xpChip(double v) {
    if (v <= 0.2) return std::nullopt;
    // Stretches the remaining 0.2..1 to 0..1: v = 0.6 gives t = 0.5, which means full opacity and
    // a raise of 46.5.
    const double t = (v - 0.2) / 0.8;
    double opacity = 1;
    // Fades in over the first 15% of t and out over the last 20%; t = 0.075 and t = 0.9 both give
    // about 0.5.
    if (t < 0.15)
        opacity = t / 0.15;
    else if (t > 0.8)
        opacity = (1 - t) / 0.2;
    // The raise shrinks from 69 to 24 as t grows. The clamp keeps the opacity at 0 when v runs
    // past 1.
    return XpChip{std::clamp(opacity, 0.0, 1.0), 24 + 45 * (1 - t)};
}

double tagOpacity(double scanY, double tagY, double tagH, bool scanComplete) {
    // A tag lights when the beam reaches its middle and goes out more than 40 below its bottom
    // edge. With tagY 100 and tagH 20 it is lit from 110 to 160. A completed scan lights it
    // wherever the beam is.
    const bool reached = scanComplete || scanY >= tagY + tagH / 2;
    const bool passed = !scanComplete && scanY > tagY + tagH + 40;
    return reached && !passed ? 0.75 : 0.0;
}

// The ranges leave a gap between 0.45 and 0.55 on both axes, so corners dragged toward each other
// cannot meet or cross.
CropRange cropRange(CropCorner corner) {
    switch (corner) {
        case CropCorner::topLeft:
            return {0.01, 0.45, 0.01, 0.45};
        case CropCorner::topRight:
            return {0.55, 0.99, 0.01, 0.45};
        case CropCorner::bottomLeft:
            return {0.01, 0.45, 0.55, 0.99};
        case CropCorner::bottomRight:
            // Leaves the switch for the return below it, which also gives a result for a value
            // outside the enum.
            break;
    }
    return {0.55, 0.99, 0.55, 0.99};
}

QPointF cropSnapTarget(CropCorner corner) {
    switch (corner) {
        case CropCorner::topLeft:
            return {0.08, 0.08};
        case CropCorner::topRight:
            return {0.92, 0.08};
        case CropCorner::bottomLeft:
            return {0.08, 0.92};
        case CropCorner::bottomRight:
            break;
    }
    return {0.92, 0.92};
}

// Each default lies inside the corner's cropRange; otherwise the first drag, however small, would
// make it jump to the limit.
QPointF cropDefault(CropCorner corner) {
    switch (corner) {
        case CropCorner::topLeft:
            return {0.15, 0.16};
        case CropCorner::topRight:
            return {0.85, 0.08};
        case CropCorner::bottomLeft:
            return {0.08, 0.86};
        case CropCorner::bottomRight:
            break;
    }
    return {0.92, 0.9};
}

QPointF dragCorner(CropCorner corner, QPointF at, double dx, double dy, double w, double h) {
    const CropRange r = cropRange(corner);
    // Pixels become a fraction of the area; a side without size leaves its coordinate unmoved
    // instead of dividing by zero. With w = 200, a drag of 30 takes x from 0.15 to 0.30, and a
    // drag of 100 stops at the top left limit of 0.45.
    const double x = w > 0 ? at.x() + dx / w : at.x();
    const double y = h > 0 ? at.y() + dy / h : at.y();
    return {std::clamp(x, r.minX, r.maxX), std::clamp(y, r.minY, r.maxY)};
}

QPointF cropCornerPixels(CropCorner corner, QPointF stored, double t, double w, double h) {
    const QPointF target = cropSnapTarget(corner);
    // Linear blend: t = 0 gives the stored corner, t = 1 the target. For x from 0.15 to 0.08, t =
    // 0.5 gives 0.115, or 23 px at w = 200.
    const QPointF f = stored + (target - stored) * t;
    return {f.x() * w, f.y() * h};
}

int firstNoteAhead(double progress) {
    // Counting from the front needs kWelcomeNoteTimes in ascending order. Progress 0.3 gives 3,
    // since an equal time counts as played; past 0.85 the result is 8, one beyond the last index.
    int n = 0;
    while (n < int(kWelcomeNoteTimes.size()) && kWelcomeNoteTimes[size_t(n)] <= progress) ++n;
    return n;
}

double notePitch(int index) {
    // The second modulo lifts negative remainders into range: -1 becomes 7, and 8 wraps to 0.
    return kWelcomePitches[size_t(((index % 8) + 8) % 8)];
}

int dailyGoalChunks(double goalMinutes) {
    // 10 minutes give 1 chunk, 15 give 2 and 0 gives 0.
    return int(std::ceil(goalMinutes / 10.0));
}

QString buttonLabel(int step, const ButtonFlags& f) {
    switch (step) {
        case 0:
            return QStringLiteral("Continue");
        case 1:
            return QStringLiteral("Get Started");
        case 2:
            // Completion is tested first because isScanning can still be set when the scan is
            // complete.
            if (f.scanComplete) return QStringLiteral("Continue");
            if (f.isScanning) return QStringLiteral("Scanning...");
            return QStringLiteral("Adjust & Scan");
        case 3:
            if (!f.hasImportSource) return QStringLiteral("Continue");
            if (f.isImporting) return QStringLiteral("Importing...");
            if (f.isSeparating) return QStringLiteral("Separating Stems...");
            return QStringLiteral("Continue");
        case 4:
            return QStringLiteral("Set Daily Goal");
        case 5:
            return QStringLiteral("Configure Staking");
        case 6:
            return QStringLiteral("Configure App Blocker");
        case 7:
            return QStringLiteral("Confirm & Finish");
        default:
            return QStringLiteral("Start Practicing!");
    }
}

bool buttonEnabled(int step, const ButtonFlags& f) {
    // Only a scan still under way blocks step 2; before it the button starts the demonstration,
    // after it the button moves on.
    if (step == 2) return !(f.isScanning && !f.scanComplete);
    if (step == 3) return f.hasImportSource && !f.isImporting && !f.isSeparating;
    return true;
}

QString scoreRouteFor(const QString& id) {
    // The second argument lists extra characters to leave unencoded, while a slash or space is
    // still escaped: "a/b c" becomes "a%2Fb%20c".
    return QStringLiteral("/score?id=") +
           QString::fromUtf8(QUrl::toPercentEncoding(id, QByteArrayLiteral("!'()*")));
}

}  // namespace md::onboarding
