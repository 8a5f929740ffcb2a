// Rules that keep screens consistent between narrow and wide windows: the
// width classes and keyboard heights.
#pragma once
#include <QWidget>

namespace md {

inline constexpr double kWideFrom = 720;       // narrow below, wide from here
inline constexpr double kExpandedFrom = 1080;  // the sidebar is expanded from here

enum class WidthClass { narrow, wide };
// A width that is not a number counts as narrow.
WidthClass widthClassFor(double width);

// 18 % of the available height, kept within 90 and 220.
double getKeyboardHeightForViewport(double availableHeight);
// 160 when the window's shorter side is at least 600, else 100.
double keyboardHeightFor(QSize windowSize);
double keyboardHeight(const QWidget* context);

}  // namespace md
