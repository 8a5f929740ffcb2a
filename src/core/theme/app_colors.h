// The palette every screen takes its colours from.
#pragma once
#include <QColor>

namespace md::AppColors {

inline constexpr QRgb gold = 0xFFF3C969;   // accent
inline constexpr QRgb ink = 0xFF060D18;    // text on light backgrounds
inline constexpr QRgb navy = 0xFF0A1422;   // primary, dark discs and buttons
inline constexpr QRgb slate = 0xFF5C6470;  // secondary text
inline constexpr QRgb sand = 0xFFDDD3BA;   // borders and separators
inline constexpr QRgb paper = 0xFFFBF8F1;  // cards, dialogs, fields
inline constexpr QRgb cream = 0xFFF3EFE6;  // screen backgrounds
inline constexpr QRgb red = 0xFFFF4D4D;    // errors and destructive actions
inline constexpr QRgb green = 0xFF05E772;  // success messages
inline constexpr QRgb teal = 0xFF5EEAD4;
inline constexpr QRgb lilac = 0xFFB4A6FF;

// A palette colour with its alpha replaced (opacity 0..1).
inline QColor withOpacity(QRgb rgb, double opacity) {
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

}  // namespace md::AppColors
