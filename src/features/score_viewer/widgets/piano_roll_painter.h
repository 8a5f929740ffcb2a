// Draws one frame of the falling-notes roll from a RollState: background
// glow, black-key columns, beat grid with bar labels, the notes falling to
// the hit line, the hit line, the optional keyboard strip and the sparks.
// Reads the state, never changes it. UI thread only.
#pragma once
#include <QColor>
#include <QPainter>
#include <QSizeF>
#include <functional>

#include "features/score_viewer/data/roll_state.h"

namespace md {

// Where the present and the future sit on a canvas.
struct RollFrameMetrics {
    double hitLineY = 0;        // also the height of the roll area
    double visibleSeconds = 0;  // 1.5..4
    double pixelsPerSecond = 0;
};
RollFrameMetrics rollFrameMetrics(QSizeF canvas, double keyboardHeight);

// Beat lines closer than this are thinned out to whole bars, and bar labels
// closer than the second to every second, fourth... bar.
inline constexpr double kMinBeatLinePixels = 3;
inline constexpr double kMinBarLabelPixels = 16;

// Every how many beats a line is drawn at `bpm`: 1, or a multiple of 4
// (whole bars) once beats come closer than kMinBeatLinePixels.
long long beatLineStride(const RollFrameMetrics& m, double bpm);

// Calls `line` with every drawn beat index and its y inside the roll area at
// time `t`; a tempo of 0 or below gives no beats. At most one line per
// kMinBeatLinePixels of the roll, whatever the tempo.
void forEachBeatLine(double t, const RollFrameMetrics& m, double bpm,
                     const std::function<void(long long beat, double y)>& line);

struct PianoRollPainter {
    const RollState* state = nullptr;
    QColor accent{QColor::fromRgba(kRollAccent)};
    KbLayout layout;
    std::function<int()> semitoneOffset;
    std::function<double()> bpm;
    bool showKeyboard = true;
    double keyboardHeight = 0;

    void paint(QPainter& painter, QSizeF size) const;
    // Makes what every frame of `size` shares (the background, the glow and
    // the key columns) ahead of the first of them.
    void prepare(QSizeF size) const;
    // How many times that has been made in this process.
    static long long staticLayersDrawn();
    // How many notes the last paint looked at.
    mutable size_t notesExamined = 0;
    // Only the keyboard flag, the layout and the strip height force a
    // repaint; frame-to-frame motion comes from the roll's change counter.
    bool shouldRepaint(const PianoRollPainter& old) const;
};

}  // namespace md
