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

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QColor color_;
    double angle_ = 0;
    QVariantAnimation* anim_;
};
}  // namespace md
