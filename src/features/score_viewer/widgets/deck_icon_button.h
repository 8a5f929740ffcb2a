// The round icon button of every playback command: a 1-pixel outline and
// the symbol, both in the accent colour while the toggle it shows is on.
// Without an action it is drawn at 40 % opacity and ignores taps.
#pragma once
#include "features/score_viewer/widgets/panel_icons.h"
#include "shared/widgets/tappable.h"

namespace md {

class DeckIconButton : public Tappable {
public:
    DeckIconButton(PanelIcon icon, const QString& tooltip, double size, double iconSize,
                   QWidget* parent = nullptr);
    void setIcon(PanelIcon icon);
    void setAction(std::function<void()> action);
    void setActive(bool active);
    bool isActive() const { return active_; }
    bool isEnabledForTaps() const { return bool(onTap); }
    PanelIcon icon() const { return icon_; }
    // Drawn opacity: 1, or 0.4 without an action.
    double drawnOpacity() const { return onTap ? 1.0 : 0.4; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    PanelIcon icon_;
    double iconSize_;
    bool active_ = false;
};

}  // namespace md
