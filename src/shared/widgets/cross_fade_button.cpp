/*
 * Paints a push button whose old and new labels overlap while one animation drives t_ from 0 to 1.
 * setLabel keeps the outgoing text and restarts the animation, whose signals repaint the button
 * until paintEvent can leave the drawing to QPushButton again.
 */
#include "shared/widgets/cross_fade_button.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QVariantAnimation>

namespace md {

CrossFadeButton::CrossFadeButton(int durationMs, QWidget* parent) : QPushButton(parent) {
    anim_ = new QVariantAnimation(this);
    anim_->setDuration(durationMs);
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        t_ = v.toDouble();
        update();
    });
    connect(anim_, &QVariantAnimation::finished, this, [this] {
        t_ = 1;
        previous_.clear();
        update();
    });
}

void CrossFadeButton::setLabel(const QString& text) {
    if (text == this->text()) return;
    if (isVisible()) {
        // start() does nothing on a running animation, so it is stopped first; a change in
        // mid-fade starts over from the label that was coming in.
        anim_->stop();
        previous_ = this->text();
        t_ = 0;
        anim_->start();
    }
    setText(text);
}

void CrossFadeButton::paintEvent(QPaintEvent* event) {
    if (t_ >= 1) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString current = option.text;
    // Without its text the option yields the button alone; at t_ = 0.25 the old label then follows
    // at opacity 0.75 and the new one at 0.25.
    option.text.clear();
    style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
    // Each label as the style draws it, at its own opacity.
    for (const auto& [label, opacity] : {std::pair{previous_, 1 - t_}, std::pair{current, t_}}) {
        if (label.isEmpty() || opacity <= 0) continue;
        option.text = label;
        p.setOpacity(opacity);
        style()->drawControl(QStyle::CE_PushButtonLabel, &option, &p, this);
    }
}

}  // namespace md
