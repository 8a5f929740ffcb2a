/*
 * Draws a board position in a circle whose look depends on whether rankBadgeFill has a colour for
 * the rank. The rule is asked again on each call, so nothing about the fill is stored here.
 */
#include "features/training/widgets/rank_badge.h"

#include <QPainter>

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/training/data/league_board_rules.h"

namespace md {

RankBadge::RankBadge(int rank, int diameter, QRgb ring, QWidget* parent)
    : QWidget(parent), rank_(rank), ring_(ring) {
    setFixedSize(diameter, diameter);
}

bool RankBadge::isFilled() const {
    return rankBadgeFill(rank_).has_value();
}

QColor RankBadge::fill() const {
    const auto f = rankBadgeFill(rank_);
    return f ? QColor::fromRgba(*f) : QColor(Qt::transparent);
}

void RankBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the outline and reaches 0.75 beyond it, so the one pixel inset keeps
    // the ring from being clipped.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isFilled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill());
    } else {
        p.setPen(QPen(QColor::fromRgba(ring_), 1.5));
        p.setBrush(Qt::NoBrush);
    }
    p.drawEllipse(box);
    p.setFont(AppFonts::font(AppFonts::body, height() * 0.45, QFont::Bold));
    p.setPen(isFilled() ? QColor(Qt::white) : QColor::fromRgba(AppColors::slate));
    p.drawText(rect(), Qt::AlignCenter, QString::number(rank_));
}

}  // namespace md
