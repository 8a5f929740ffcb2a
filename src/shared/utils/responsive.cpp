/*
 * Plain functions of a width or size pick the layout class and keyboard height; a widget is
 * measured by its whole window.
 */
#include "shared/utils/responsive.h"

#include <cmath>

namespace md {

WidthClass widthClassFor(double width) {
    // A NaN fails the comparison, so without its own test it would count as wide.
    if (std::isnan(width) || width < kWideFrom) return WidthClass::narrow;
    return WidthClass::wide;
}

double getKeyboardHeightForViewport(double h) { return std::clamp(h * 0.18, 90.0, 220.0); }

double keyboardHeightFor(QSize s) { return std::min(s.width(), s.height()) >= 600 ? 160 : 100; }

double keyboardHeight(const QWidget* context) {
    const QWidget* w = context ? context->window() : nullptr;
    return keyboardHeightFor(w ? w->size() : QSize());
}

}  // namespace md
