/*
 * Turns the busy flag and the page count into all labels, colours and enabled flags in one step
 * without stored state, so the bar cannot mix parts of two states.
 */
#include "features/omr/widgets/capture_controls_look.h"

namespace md {
namespace {
const QColor kGold(0xF3, 0xC9, 0x69);
// A button without an action is drawn faint unless it is highlighted.
double opacityFor(bool enabled, bool highlighted) {
    return enabled || highlighted ? 1.0 : 0.4;
}
}  // namespace

CaptureControlsLook CaptureControlsLook::of(bool busy, int pageCount) {
    CaptureControlsLook look;
    look.galleryEnabled = !busy;
    look.galleryOpacity = opacityFor(look.galleryEnabled, false);
    look.shutterBusy = busy;
    look.shutterEnabled = !busy;
    const bool hasPages = pageCount >= 1;
    look.generateLabel =
        hasPages ? QStringLiteral("Generate (%1)").arg(pageCount) : QStringLiteral("Generate ");
    QColor grey(Qt::gray);
    grey.setAlphaF(0.4f);
    look.generateColour = hasPages ? kGold : grey;
    look.generateHighlighted = hasPages;
    look.generateEnabled = !busy && pageCount != 0;
    // Busy with 3 pages, the action is off but the highlight keeps the opacity at 1.0; idle
    // without pages, it is off and drawn at 0.4.
    look.generateOpacity = opacityFor(look.generateEnabled, look.generateHighlighted);
    return look;
}

}  // namespace md
