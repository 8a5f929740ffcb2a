// A small borderless minus or plus button; without an action it is drawn
// at 40 % opacity and ignores taps.
#pragma once
#include <QPainter>

#include "features/score_viewer/widgets/panel_icons.h"
#include "shared/widgets/tappable.h"

namespace md {

class StepperButton : public Tappable {
public:
    StepperButton(PanelIcon icon, int size, QWidget* parent) : Tappable(parent), icon_(icon) {
        setFixedSize(size, size);
    }
    std::function<void()> action;
    void setEnabledForTaps(bool enabled) {
        onTap = enabled ? action : nullptr;
        update();
    }
    bool enabledForTaps() const { return bool(onTap); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(onTap ? 1.0 : 0.4);
        paintPanelIcon(p, icon_, QRectF(rect()).adjusted(3, 3, -3, -3), Qt::white);
    }

private:
    PanelIcon icon_;
};

}  // namespace md
