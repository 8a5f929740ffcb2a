// Where everything of the stage piano lies for a window size: the quarter
// turn of narrow portrait windows, the frame, the two panel rows and the
// keyboard area. Panel controls are placed at their natural size in the
// panel's own coordinates; `panelTransform` scales the panel down to fit a
// narrow window.
#pragma once
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <vector>

namespace md {

enum class StageTarget {
    none,
    exit,
    midiPlate,
    knob,
    vibrato,
    sustain,
    power,
    voice,
    pitchWheel,
    modWheel,
    keys
};

struct StageHit {
    StageTarget target = StageTarget::none;
    int index = 0;  // knob (StageKnob order) or voice index
    bool operator==(const StageHit&) const = default;
};

struct StageControl {
    StageHit hit;
    QRectF rect;  // panel coordinates for panel controls, screen ones otherwise
};

struct StageScreenLayout {
    bool turned = false;
    QSizeF laidOut;       // the size laid out for (swapped when turned)
    QTransform toWindow;  // laid-out coordinates to the window's
    bool framed = false;
    QRectF content;  // the near-black area
    QRectF panelLeftCap, panelRightCap, panel;
    QTransform panelTransform;  // panel coordinates to laid-out ones
    QSizeF panelNatural;
    double row1Height = 0, row2Top = 0;
    QRectF lcd, meter, outputLabel, voiceStrip, voicesLabel, bankLabel;
    std::vector<StageControl> panelControls;
    QRectF keyboardArea, keysLeftCap, keysRightCap, wheelColumn, keys, felt, bottomStrip;
    std::vector<StageControl> screenControls;  // the wheels and the keys

    // The control under a point of laid-out coordinates.
    StageHit hitAt(QPointF p) const;
    // A control's rectangle in laid-out coordinates.
    QRectF rectOf(const StageHit& hit) const;
};

inline constexpr double kStageFrameFrom = 720;
inline constexpr double kStageMaxWidth = 1800, kStageMaxHeight = 560;
inline constexpr double kStageFrameMargin = 20;

StageScreenLayout layoutStageScreen(QSizeF window);

}  // namespace md
