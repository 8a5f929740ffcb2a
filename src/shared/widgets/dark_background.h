// The dark radial background of the splash and login screens.
#pragma once
#include <QPainter>
#include <QRect>

namespace md {
inline void paintDarkRadialBackground(QPainter& p, const QRect& r) {
    QRadialGradient g(QPointF(r.center().x(), r.height() * 0.35), std::max(r.width(), r.height()) * 0.8);
    g.setColorAt(0, QColor::fromRgba(0xFF15253D));
    g.setColorAt(0.55, QColor::fromRgba(0xFF0A1422));
    g.setColorAt(1, QColor::fromRgba(0xFF060D18));
    p.fillRect(r, g);
}
}  // namespace md
