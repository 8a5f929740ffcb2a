/*
 * Draws a tappable choice by hand: an icon tile, a title with an optional subtitle, and a text or
 * control at the right end. The setters store values and ask for a repaint, and paintEvent works
 * out all positions afresh from the widget's size. Selection is kept in two forms: selected_
 * changes at once and drives the check and the toggle, while look_ glides between 0 and 1 and
 * drives the border, tint and shadow. A click only calls tap; the selected look changes through
 * setSelected.
 */
#include "features/onboarding/widgets/choice_card.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "features/onboarding/widgets/onboarding_palette.h"

namespace md::onboarding {

ChoiceCard::ChoiceCard(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    anim_.setDuration(200);
    connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        look_ = v.toDouble();
        update();
    });
}

void ChoiceCard::setContent(QString icon, QString title, QString subtitle, QString trailingText) {
    icon_ = std::move(icon);
    title_ = std::move(title);
    subtitle_ = std::move(subtitle);
    trailingText_ = std::move(trailingText);
    update();
}

void ChoiceCard::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    anim_.stop();
    // Starts from the look on screen, so a card deselected at 0.4 fades back from 0.4 instead of
    // jumping to 1 first.
    anim_.setStartValue(look_);
    anim_.setEndValue(selected ? 1.0 : 0.0);
    anim_.start();
}

// Scales the painting only; the widget's size and the area that takes clicks stay the same.
void ChoiceCard::setScale(double s) {
    if (s == scale_) return;
    scale_ = s;
    update();
}

void ChoiceCard::mouseReleaseEvent(QMouseEvent* e) {
    // The release must be inside the card, so sliding off before letting go cancels the tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

void ChoiceCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    // Moves the centre to the origin, scales and moves back; otherwise the card would shrink
    // towards its top left corner.
    p.translate(c);
    p.scale(scale_, scale_);
    p.translate(-c);
    // Half of the border's pen lies outside this rectangle, up to 1.25 pixels, so the inset keeps
    // it from being clipped.
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    const QColor strong = style_ == Style::accent ? accent() : inkColor();
    // The border changes colour and width in one jump halfway through, while the tint below builds
    // up gradually.
    QColor border = look_ > 0.5 ? strong : faintBorder();
    const double borderWidth = look_ > 0.5 ? (style_ == Style::accent ? 2.0 : 2.5) : 1.2;
    QColor fill = card();
    if (look_ > 0) {
        QColor tint = style_ == Style::accent ? accent(40) : inkColor(12);
        // The tint is mixed into the card colour to give an opaque fill, so the shadow doesn't
        // show through. A tint of alpha 0.2 at look_ 0.5 gives 0.1: nine tenths card colour and
        // one tenth tint.
        tint.setAlphaF(tint.alphaF() * look_);
        fill = QColor::fromRgbF(fill.redF() * (1 - tint.alphaF()) + tint.redF() * tint.alphaF(),
                                fill.greenF() * (1 - tint.alphaF()) + tint.greenF() * tint.alphaF(),
                                fill.blueF() * (1 - tint.alphaF()) + tint.blueF() * tint.alphaF());
    }
    if (shadow_ && look_ > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(inkColor(int(25 * look_)));
        p.drawRoundedRect(r.translated(0, 3), 14, 14);
    }
    p.setPen(QPen(border, borderWidth));
    p.setBrush(fill);
    p.drawRoundedRect(r, 14, 14);

    double x = r.left() + 14;
    // A widget more than 94 high, with the inset taken off, uses the tall form: icon at the top,
    // texts at the bottom. Lower cards put them side by side.
    const bool tall = r.height() > 90;
    if (!icon_.isEmpty()) {
        const double tile = tall ? 36 : 32;
        const QRectF t(x, tall ? r.top() + 14 : r.center().y() - tile / 2, tile, tile);
        p.setPen(Qt::NoPen);
        p.setBrush(look_ > 0.5 ? accent(90) : accent(45));
        p.drawRoundedRect(t, 9, 9);
        p.setPen(inkColor());
        p.setFont(bodyFont(16, QFont::Bold));
        p.drawText(t, Qt::AlignCenter, icon_);
        // Only in the low form does the text start to the right of the tile; in the tall form it
        // lies beneath and keeps the left margin.
        if (!tall) x = t.right() + 12;
    }
    const double right = r.right() - 14;
    // The trailing part is drawn first because its width decides where the title and subtitle are
    // cut off.
    double trailingWidth = 0;
    if (trailing_ == Trailing::text && !trailingText_.isEmpty()) {
        p.setFont(monoFont(13));
        trailingWidth = p.fontMetrics().horizontalAdvance(trailingText_) + 8;
        p.setPen(inkColor(look_ > 0.5 ? 255 : 170));
        p.drawText(QRectF(right - trailingWidth, r.top(), trailingWidth, r.height()),
                   Qt::AlignRight | Qt::AlignVCenter, trailingText_);
    } else if (trailing_ == Trailing::check) {
        trailingWidth = 26;
        const QRectF m(right - 20, r.center().y() - 10, 20, 20);
        // Follows selected_, so the mark flips at once while the rest of the card is still fading.
        p.setPen(QPen(selected_ ? inkColor() : inkColor(70), 1.6));
        p.setBrush(selected_ ? accent() : Qt::transparent);
        p.drawEllipse(m);
        if (selected_) {
            QPainterPath tick(QPointF(m.left() + 5, m.center().y()));
            tick.lineTo(m.left() + 9, m.bottom() - 6);
            tick.lineTo(m.right() - 5, m.top() + 6);
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        }
    } else if (trailing_ == Trailing::toggle) {
        trailingWidth = 52;
        const QRectF track(right - 44, r.center().y() - 12, 44, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(selected_ ? accent() : inkColor(40));
        p.drawRoundedRect(track, 12, 12);
        p.setBrush(Qt::white);
        // A knob of radius 9, centred 12 from the end of a track 24 high, leaves an even rim of 3.
        p.drawEllipse(
            QPointF(selected_ ? track.right() - 12 : track.left() + 12, track.center().y()), 9, 9);
    } else if (trailing_ == Trailing::chevron) {
        trailingWidth = 20;
        p.setPen(QPen(inkColor(120), 2));
        const double cy = r.center().y();
        p.drawLine(QPointF(right - 10, cy - 6), QPointF(right - 4, cy));
        p.drawLine(QPointF(right - 4, cy), QPointF(right - 10, cy + 6));
    }

    const double textRight = right - trailingWidth;
    p.setPen(inkColor());
    p.setFont(bodyFont(tall ? 15 : 14, QFont::Bold));
    // Taken while the bold title font is set; the smaller subtitle font is measured separately,
    // after the switch.
    const QFontMetrics titleMetrics = p.fontMetrics();
    if (tall) {
        // The title takes the 22 pixels from 52 to 30 above the bottom edge, and the subtitle
        // starts right where it ends.
        const QRectF titleRect(x, r.bottom() - 52, textRight - x, 22);
        p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(title_, Qt::ElideRight, int(titleRect.width())));
        p.setFont(bodyFont(12));
        p.setPen(inkColor(150));
        const QRectF sub(x, r.bottom() - 30, textRight - x, 18);
        p.drawText(sub, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(subtitle_, Qt::ElideRight, int(sub.width())));
        return;
    }
    // Without a subtitle the title is centred over the full height.
    if (subtitle_.isEmpty()) {
        p.drawText(QRectF(x, r.top(), textRight - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(title_, Qt::ElideRight, int(textRight - x)));
        return;
    }
    // The title stands on the card's middle line and the subtitle hangs just below it, so the pair
    // stays centred at different heights.
    p.drawText(QRectF(x, r.center().y() - 20, textRight - x, 20), Qt::AlignLeft | Qt::AlignBottom,
               titleMetrics.elidedText(title_, Qt::ElideRight, int(textRight - x)));
    p.setFont(bodyFont(12));
    p.setPen(inkColor(150));
    p.drawText(QRectF(x, r.center().y() + 1, textRight - x, 18), Qt::AlignLeft | Qt::AlignTop,
               p.fontMetrics().elidedText(subtitle_, Qt::ElideRight, int(textRight - x)));
}

}  // namespace md::onboarding
