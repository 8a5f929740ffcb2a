// The arithmetic of the first-run flow, free of widgets: instrument choice,
// the scan status, the XP demonstration, detection tags, crop corners and
// the welcome preview's notes.
#pragma once
#include <QPointF>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace md::onboarding {

// A tap on an instrument card; the list never becomes empty and keeps the
// order of choosing, so its first element stays the earliest chosen.
QStringList tapInstrument(QStringList chosen, const QString& name, bool multiSelect);
// Switching several-at-once off keeps only the earliest chosen instrument.
QStringList applyMultiSelect(QStringList chosen, bool multiSelect);

// Status line of the scan demonstration at controller value v.
QString scanStatusText(double v);

// The XP demonstration at controller value v (0..1).
int xpCounter(double v);
struct XpChip {
    double opacity;
    double raise;  // px from the chip's top edge up to the counter row's top
};
std::optional<XpChip> xpChip(double v);

// A detection tag's target opacity for the beam at scanY.
double tagOpacity(double scanY, double tagY, double tagH, bool scanComplete);

enum class CropCorner { topLeft, topRight, bottomLeft, bottomRight };
struct CropRange {
    double minX, maxX, minY, maxY;
};
CropRange cropRange(CropCorner corner);
QPointF cropSnapTarget(CropCorner corner);
QPointF cropDefault(CropCorner corner);
// A drag by (dx, dy) px on an area of w x h px, kept in the corner's range.
QPointF dragCorner(CropCorner corner, QPointF at, double dx, double dy, double w, double h);
// The corner t of the way to its snap target, in pixels of a w x h area.
QPointF cropCornerPixels(CropCorner corner, QPointF stored, double t, double w, double h);

// Welcome preview.
inline constexpr std::array<double, 8> kWelcomeNoteTimes = {0.1,  0.25, 0.3,  0.45,
                                                            0.55, 0.65, 0.75, 0.85};
inline constexpr std::array<double, 8> kWelcomePitches = {1.2, 1.15, 1.2, 1.15,
                                                          0.9, 1.05, 1.0, 0.8};
// Notes at or behind the playhead are skipped when the preview resumes.
int firstNoteAhead(double progress);
double notePitch(int index);

// Daily goal in practice chunks: one chunk per started ten minutes.
int dailyGoalChunks(double goalMinutes);

// Custom stake buttons.
constexpr int kStakeStep = 5;
constexpr int kStakeMax = 100;
inline bool stakeMinusEnabled(int coins) {
    return coins > kStakeStep;
}
inline bool stakePlusEnabled(int coins) {
    return coins < kStakeMax;
}

// The button label of a step, given the demonstration flags.
struct ButtonFlags {
    bool isScanning = false;
    bool scanComplete = false;
    bool hasImportSource = false;
    bool isImporting = false;
    bool isSeparating = false;
};
QString buttonLabel(int step, const ButtonFlags& f);
bool buttonEnabled(int step, const ButtonFlags& f);

// "/score?id=" and the id encoded as one URI component (letters, digits
// and -_.!~*'() stay as they are).
QString scoreRouteFor(const QString& id);

}  // namespace md::onboarding
