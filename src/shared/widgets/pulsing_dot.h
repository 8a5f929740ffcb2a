// A small dot that breathes: scale 0.55..1 and opacity 0.35..1, there and
// back every 900 ms, ease-in-out.
#pragma once
#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include "core/theme/app_colors.h"

namespace md {

class PulsingDot : public QWidget {
public:
    explicit PulsingDot(double size = 10, QColor color = QColor::fromRgba(AppColors::gold), QWidget* parent = nullptr);
    static double scaleAt(double eased) { return 0.55 + 0.45 * eased; }
    static double opacityAt(double eased) { return 0.35 + 0.65 * eased; }
    // Controller value (0..1, running there and back) before the curve.
    static double easedAt(double t);
    void setControllerValueForTesting(double t);
    double eased() const { return eased_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double size_;
    QColor color_;
    double eased_ = 0;
    QVariantAnimation* ctrl_;
};

}  // namespace md
