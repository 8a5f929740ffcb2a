/*
 * Turns a view mode, the piano switch and an area height into places for the page, roll, keyboard
 * and divider. The three cases each set all four layers, and a hidden one still gets a height, so
 * it moves out of sight instead of collapsing.
 */
#include "features/score_viewer/data/score_area_layout.h"

#include "shared/utils/responsive.h"

namespace md {
namespace {
AreaLayer shown(double top, double height) {
    return {top, height, true};
}
AreaLayer hidden(double height) {
    return {-kHiddenLayerOffset, height, false};
}
}  // namespace

ScoreAreaLayout scoreAreaLayout(ViewMode mode, bool pianoVisible, double h) {
    ScoreAreaLayout l;
    switch (mode) {
        case ViewMode::score:
            if (pianoVisible) {
                const double k = getKeyboardHeightForViewport(h);
                l.page = shown(0, h - k);
                l.keyboard = shown(h - k, k);
            } else {
                l.page = shown(0, h);
                l.keyboard = hidden(0.01);
            }
            l.roll = hidden(h);
            l.divider = hidden(1);
            break;
        case ViewMode::combined:
            l.page = shown(0, 0.35 * h);
            l.roll = shown(0.35 * h, 0.65 * h);
            l.keyboard = hidden(0.01);
            // Centred on the seam: at h = 1000 the page ends at 350 and the divider covers 349.5
            // to 350.5.
            l.divider = shown(0.35 * h - 0.5, 1);
            break;
        case ViewMode::roll:
            l.page = hidden(h);
            l.roll = shown(0, h);
            l.keyboard = hidden(0.01);
            l.divider = hidden(1);
            break;
    }
    return l;
}

}  // namespace md
