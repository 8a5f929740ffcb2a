// The style helpers the session's bars and their parts share.
#pragma once
#include <QColor>
#include <QLabel>
#include <QString>

namespace md::session_bar_style {

inline QString css(const QColor& c) {
    return c.name(QColor::HexArgb);
}
inline QColor alpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}
inline QLabel* label(const QString& style, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setStyleSheet(style);
    return l;
}

}  // namespace md::session_bar_style
