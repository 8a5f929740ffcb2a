// Animated level bars: they ripple while animated (one cycle per 1.2 s) and
// rest at a low fixed shape at 40 % opacity otherwise.
#pragma once
#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

#include "core/theme/app_colors.h"

namespace md {

class Waveform : public QWidget {
public:
    Waveform(int bars, QColor color, double height, double width, bool animate, QWidget* parent = nullptr);

    // The level (fraction of the height, 0.15..1) of bar i at controller value t.
    static double barLevel(int i, double t, bool animate);
    static double shapeAt(int i);
    // The bars over `area` at controller value t, for painters that draw them
    // without a widget; a single bar sits in the middle.
    static void paintBars(QPainter& p, const QRectF& area, int bars, QColor color, bool animate, double t);

    void setAnimate(bool animate);
    bool animate() const { return animate_; }
    double controllerValue() const { return t_; }
    bool isRunning() const { return ctrl_->state() == QAbstractAnimation::Running; }
    void setControllerValueForTesting(double t);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int bars_;
    QColor color_;
    double h_, w_;
    bool animate_;
    double t_ = 0;
    QVariantAnimation* ctrl_;
};

}  // namespace md
