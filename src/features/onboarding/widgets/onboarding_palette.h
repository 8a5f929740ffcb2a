// The first-run flow's own light palette, whatever the application's theme.
#pragma once
#include <QColor>
#include <QFont>

#include "core/theme/app_fonts.h"

namespace md::onboarding {

// Builds the flow's fixed colours and its fonts afresh on each call. The hex literals carry no
// alpha, so a colour is opaque unless its function takes an alpha, from 0 to 255.
inline QColor paper() {
    return QColor(0xFAF6EE);
}
inline QColor card() {
    return QColor(0xFFFDF8);
}
// Same RGB as kInk in onboarding_painters.h; accent() and aligned() likewise match kGold and
// kGreen, so change them together.
inline QColor inkColor(int alpha = 255) {
    QColor c(0x060D18);
    c.setAlpha(alpha);
    return c;
}
inline QColor accent(int alpha = 255) {
    QColor c(0xF3C969);
    c.setAlpha(alpha);
    return c;
}
inline QColor beige() {
    return QColor(0xE6DCC8);
}
inline QColor faintBorder() {
    return QColor(0xE9E1D2);
}
inline QColor orange() {
    return QColor(0xE8833A);
}
inline QColor aligned(int alpha = 255) {
    QColor c(0x05E772);
    c.setAlpha(alpha);
    return c;
}

inline QFont titleFont(qreal px) {
    return AppFonts::font(AppFonts::display, px, QFont::Bold);
}
inline QFont bodyFont(qreal px, QFont::Weight w = QFont::Normal) {
    return AppFonts::font(AppFonts::body, px, w);
}
inline QFont monoFont(qreal px) {
    return AppFonts::font(AppFonts::mono, px, QFont::Medium);
}

}  // namespace md::onboarding
