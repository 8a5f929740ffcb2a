/*
 * Paints a cream page with a centred card that holds the title above the wrapped description, all
 * directly in paintEvent without child widgets.
 */
#include "shared/widgets/placeholder_view.h"

#include <QPainter>

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"

namespace md {

PlaceholderView::PlaceholderView(const QString& title, const QString& description, QWidget* parent)
    : QWidget(parent), title_(title), description_(description) {
    setObjectName(QStringLiteral("PlaceholderView"));
}

void PlaceholderView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor::fromRgba(AppColors::cream));
    const QRectF card(rect().center().x() - 200, rect().center().y() - 70, 400, 140);
    p.setPen(QPen(QColor::fromRgba(AppColors::sand), 1));
    p.setBrush(QColor::fromRgba(AppColors::paper));
    // The frame keeps 12 pixels from the view's edges, so it shrinks once the view is too small
    // for the full 400 by 140 card.
    p.drawRoundedRect(card.intersected(QRectF(rect()).adjusted(12, 12, -12, -12)), 16, 16);
    p.setPen(QColor::fromRgba(AppColors::ink));
    p.setFont(AppFonts::font(AppFonts::display, 24, QFont::DemiBold));
    // The title sits on the bottom of the band from 20 to 70 below the card's top and the
    // description starts at 78, so the gap between them stays 8 pixels whatever the title's font
    // height.
    p.drawText(card.adjusted(24, 20, -24, -70), Qt::AlignHCenter | Qt::AlignBottom, title_);
    p.setPen(QColor::fromRgba(AppColors::slate));
    p.setFont(AppFonts::font(AppFonts::body, 14));
    p.drawText(card.adjusted(24, 78, -24, -16), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, description_);
}

}  // namespace md
