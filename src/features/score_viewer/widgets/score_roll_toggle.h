// The three-segment switch between the view modes (score, roll, combined,
// in this order). Holds no state: shows the mode it is given, reports taps,
// the selected segment's too.
#pragma once
#include <QVariantAnimation>
#include <QWidget>
#include <array>
#include <functional>

#include "features/score_viewer/providers/score_viewer_state.h"

namespace md {

class ScoreRollToggle : public QWidget {
public:
    static constexpr std::array<ViewMode, 3> kSegments{ViewMode::score, ViewMode::roll,
                                                       ViewMode::combined};
    explicit ScoreRollToggle(ViewMode mode, QWidget* parent = nullptr);
    void setMode(ViewMode mode);
    ViewMode mode() const { return mode_; }
    std::function<void(ViewMode)> onChanged;

    QRect segmentRect(ViewMode mode) const;
    // Runs a tap on a segment as a click would.
    void tapSegment(ViewMode mode);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    ViewMode mode_;
    ViewMode previous_;
    QVariantAnimation fade_;
};

}  // namespace md
