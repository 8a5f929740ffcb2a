/*
 * Draws one centred line of text and blends it with the text it replaces. setText keeps the old
 * text and restarts the animation, whose value v_ is the new text's opacity.
 */
#include "shared/widgets/fading_label.h"

#include <QPainter>

namespace md {

FadingLabel::FadingLabel(QString text, QFont font, QColor color, QWidget* parent, int fadeMs)
    : QWidget(parent), text_(std::move(text)), font_(font), color_(color) {
    anim_ = new QVariantAnimation(this);
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    anim_->setDuration(fadeMs);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        v_ = v.toDouble();
        update();
    });
    // The height depends on the font alone, so it holds for later texts too.
    setMinimumHeight(sizeHint().height());
}

void FadingLabel::setText(const QString& text) {
    if (text == text_) return;
    previous_ = text_;
    text_ = text;
    v_ = 0;
    // Stopped first because start() has no effect on a running animation.
    anim_->stop();
    anim_->start();
    update();
}

QSize FadingLabel::sizeHint() const {
    const QFontMetrics fm(font_);
    return QSize(std::max(fm.horizontalAdvance(text_), 200), fm.height() + 4);
}

void FadingLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font_);
    p.setPen(color_);
    // After the fade previous_ keeps its text, but v_ = 1 stops it from being drawn.
    if (v_ < 1 && !previous_.isEmpty()) {
        p.setOpacity(1 - v_);
        p.drawText(rect(), Qt::AlignCenter, previous_);
    }
    p.setOpacity(v_);
    p.drawText(rect(), Qt::AlignCenter, text_);
}

}  // namespace md
