// The pale rounded card with a beige border and a hard beige shadow that the
// practice stats share.
#pragma once
#include <QPainter>
#include <QRect>

namespace md {

inline constexpr int kCardShadow = 3;

inline void paintBeigeCard(QPainter& p, QRect area, double radius, QRgb fill = 0xFFFBF8F1,
                           QRgb edge = 0xFFDDD3BA) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5 - kCardShadow);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(edge));
    p.drawRoundedRect(card.translated(0, kCardShadow), radius, radius);
    p.setPen(QPen(QColor::fromRgba(edge), 1));
    p.setBrush(QColor::fromRgba(fill));
    p.drawRoundedRect(card, radius, radius);
    p.restore();
}

}  // namespace md
