// Where the four layers of the score area sit for a view mode and an area
// height. A hidden layer keeps a place 9999 pixels above the area, so it
// stays alive (the page keeps its score) without being seen or hit.
#pragma once
#include "features/score_viewer/providers/score_viewer_state.h"

namespace md {

inline constexpr double kHiddenLayerOffset = 9999;

struct AreaLayer {
    double top = 0;
    double height = 0;
    bool visible = false;
    bool operator==(const AreaLayer&) const = default;
};

struct ScoreAreaLayout {
    AreaLayer page;
    AreaLayer roll;
    AreaLayer keyboard;
    AreaLayer divider;
    bool operator==(const ScoreAreaLayout&) const = default;
};

// `height` is the area's height H; the keyboard takes
// getKeyboardHeightForViewport(H).
ScoreAreaLayout scoreAreaLayout(ViewMode mode, bool pianoVisible, double height);

}  // namespace md
