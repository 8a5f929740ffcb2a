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
};

using HandsLayerFactory = std::function<HandsLayer*(QWidget* parent, const HandsOverlayParams&)>;

}  // namespace md
