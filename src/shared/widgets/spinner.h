// A small circular progress spinner (a turning arc, one turn a second); it
// turns only while shown.
#pragma once
#include <QVariantAnimation>
#include <QWidget>

namespace md {
class Spinner : public QWidget {
public:
    Spinner(int size, QColor color, QWidget* parent = nullptr);
    bool isSpinning() const { return anim_->state() == QAbstractAnimation::Running; }
    double angle() const { return angle_; }
    // Turns in this many steps (one turn a second) instead of at every
    // frame (0): where the window is composed in software, each redraw
    // costs the whole window, taken from the work the spinner waits on.
    void setStepsPerTurn(int steps) { steps_ = steps; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QColor color_;
    double angle_ = 0;
    int steps_ = 0;
    QVariantAnimation* anim_;
};
}  // namespace md
