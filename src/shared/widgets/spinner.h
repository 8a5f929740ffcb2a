// A small circular progress spinner (a turning arc).
#pragma once
#include <QVariantAnimation>
#include <QWidget>

namespace md {
class Spinner : public QWidget {
public:
    Spinner(int size, QColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    double angle_ = 0;
    QVariantAnimation* anim_;
};
}  // namespace md
