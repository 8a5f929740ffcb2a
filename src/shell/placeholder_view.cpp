/*
 * Paints a centred card with a title and description over a plain background and places one button
 * beneath it. A click runs whatever onAction_ holds at that moment, so setAction can change the
 * action without a new connection. Card, text and button are all placed from the same 400 by 140
 * rectangle around the centre, which is repeated in three methods and must stay equal in them.
 */
#include "shell/placeholder_view.h"

#include <QPainter>
#include <QPushButton>

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "routing/app_router.h"

namespace md {

void PlaceholderView::leave() {
    AppRouter& router = AppRouter::instance();
    if (router.canPop()) {
        router.pop();
    } else {
        // Replacing rather than pushing keeps this page from staying beneath the library, where
        // going back would return to it.
        router.pushReplacementNamed(QStringLiteral("/library"));
    }
}

PlaceholderView::PlaceholderView(const QString& title, const QString& description, QWidget* parent)
    : QWidget(parent), title_(title), description_(description) {
    setObjectName(QStringLiteral("PlaceholderView"));
    action_ = new QPushButton(this);
    action_->setObjectName(QStringLiteral("PlaceholderAction"));
    action_->setCursor(Qt::PointingHandCursor);
    action_->setFont(AppFonts::font(AppFonts::body, 14, QFont::DemiBold));
    action_->setStyleSheet(QStringLiteral(
        "QPushButton { background: #0A1422; color: #FBF8F1; border: 0; border-radius: 20px;"
        " padding: 0 22px; }"
        "QPushButton:hover { background: #16243A; }"));
    connect(action_, &QPushButton::clicked, this, [this] {
        if (onAction_) onAction_();
    });
    setAction(QStringLiteral("Back"), &PlaceholderView::leave);
}

void PlaceholderView::setAction(const QString& label, std::function<void()> action) {
    action_->setText(label);
    onAction_ = std::move(action);
    // The button's width depends on its label, so the layout has to run again; the handler ignores
    // its event, so null will do.
    resizeEvent(nullptr);
}

QRectF PlaceholderView::cardRect() const {
    const QRectF card(rect().center().x() - 200, rect().center().y() - 70, 400, 140);
    // Keeps the card 12 px inside the widget: at a width of 300 it shrinks from 400 to 276.
    return card.intersected(QRectF(rect()).adjusted(12, 12, -12, -12));
}

void PlaceholderView::resizeEvent(QResizeEvent*) {
    const int w = std::max(120, action_->fontMetrics().horizontalAdvance(action_->text()) + 48);
    const QRectF card(rect().center().x() - 200, rect().center().y() - 70, 400, 140);
    action_->setGeometry(int(rect().center().x() - w / 2.0), int(card.bottom() + 20), w, 40);
}

void PlaceholderView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor::fromRgba(AppColors::cream));
    const QRectF card(rect().center().x() - 200, rect().center().y() - 70, 400, 140);
    p.setPen(QPen(QColor::fromRgba(AppColors::sand), 1));
    p.setBrush(QColor::fromRgba(AppColors::paper));
    p.drawRoundedRect(cardRect(), 16, 16);
    p.setPen(QColor::fromRgba(AppColors::ink));
    p.setFont(AppFonts::font(AppFonts::display, 24, QFont::DemiBold));
    p.drawText(card.adjusted(24, 20, -24, -70), Qt::AlignHCenter | Qt::AlignBottom, title_);
    p.setPen(QColor::fromRgba(AppColors::slate));
    p.setFont(AppFonts::font(AppFonts::body, 14));
    p.drawText(card.adjusted(24, 78, -24, -16), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, description_);
}

}  // namespace md
