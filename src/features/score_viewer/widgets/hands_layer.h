// The place of the 3D hands over the roll's keyboard strip: the roll hands
// its parameters in; the real layer is the hands page in a transparent web
// view (hands_overlay.h), tests hand in a plain widget.
#pragma once
#include <QWidget>
#include <functional>

#include "features/score_viewer/providers/hands_overlay_controller.h"

namespace md {

class HandsLayer : public QWidget {
public:
    using QWidget::QWidget;
    virtual void setParams(const HandsOverlayParams& params) = 0;
    // False once the layer knows it cannot draw (no WebGL): the roll then
    // keeps its keyboard strip. `drawingChanged` runs when that is learnt.
    virtual bool drawsHands() const { return true; }
    // The tallest the layer is given at its width (the roll alone in the
    // area), so that what it holds can be made at that size once.
    virtual void reserveHeight(int tallest) { (void)tallest; }
    std::function<void()> drawingChanged;
};

using HandsLayerFactory = std::function<HandsLayer*(QWidget* parent, const HandsOverlayParams&)>;

}  // namespace md
