/*
 * Paints a veil over the whole widget with a fixed-size card in its middle, back to front: card,
 * disc, icon, title, hint. The positions inside the card are offsets from its top edge.
 */
#include "shared/widgets/drop_overlay.h"

#include <QPainter>

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "shared/widgets/icons.h"

namespace md {

DropOverlay::DropOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DropOverlay"));
    // Mouse events pass through to the widgets beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DropOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), AppColors::withOpacity(AppColors::navy, 0.9));
    // In a 1000 by 600 widget the card spans (280, 180) to (720, 420), the disc is centred at y =
    // 250 and the title starts at y = 300.
    const QRectF card(width() / 2.0 - 220, height() / 2.0 - 120, 440, 240);
    p.setPen(QPen(QColor::fromRgba(AppColors::gold), 2));
    p.setBrush(QColor::fromRgba(0xFF101D31));
    p.drawRoundedRect(card, 24, 24);
    const QPointF disc(card.center().x(), card.top() + 70);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(AppColors::gold, 0.15));
    p.drawEllipse(disc, 36, 36);
    paintIcon(p, Icon::download, QRectF(disc.x() - 20, disc.y() - 20, 40, 40), QColor::fromRgba(AppColors::gold));
    // Text is drawn with the pen, which is still NoPen from the disc because paintIcon restores
    // the painter's state.
    p.setPen(Qt::white);
    p.setFont(AppFonts::font(AppFonts::display, 22, QFont::Bold));
    p.drawText(QRectF(card.left(), card.top() + 120, card.width(), 32), Qt::AlignCenter,
               QStringLiteral("Drop music files here"));
    p.setPen(QColor(255, 255, 255, 170));
    p.setFont(AppFonts::font(AppFonts::body, 13));
    p.drawText(QRectF(card.left() + 24, card.top() + 158, card.width() - 48, 60),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Supports MusicXML (.mxl, .xml), Audio (.mp3, .wav), and Images"));
}

}  // namespace md
