/*
 * Fades a label between texts by laying a temporary copy with the old text over it: setText builds
 * the copy, one animation drives the two opacities in opposite directions, and finish removes the
 * copy and the label's effect. The event filter keeps the copy aligned when the label moves or
 * resizes during a fade.
 */
#include "shared/widgets/label_cross_fade.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVariantAnimation>

namespace md {

LabelCrossFade::LabelCrossFade(QLabel* label, int durationMs) : QObject(label), label_(label) {
    anim_ = new QVariantAnimation(this);
    anim_->setDuration(durationMs);
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        if (in_) in_->setOpacity(t);
        if (out_) out_->setOpacity(1 - t);
    });
    connect(anim_, &QVariantAnimation::finished, this, &LabelCrossFade::finish);
    label_->installEventFilter(this);
}

void LabelCrossFade::setText(const QString& text) {
    if (text == label_->text()) return;
    // A label that is hidden or has no parent to hold the copy gets its text at once, with no
    // fade.
    if (!label_->isVisible() || !label_->parentWidget()) {
        label_->setText(text);
        return;
    }
    // Stopping halfway does not emit finished, so finish is called by hand. Without it the copy
    // from an interrupted fade would stay over the label.
    anim_->stop();
    finish();
    auto* old = new QLabel(label_->text(), label_->parentWidget());
    old->setFont(label_->font());
    old->setPalette(label_->palette());
    old->setAlignment(label_->alignment());
    old->setWordWrap(label_->wordWrap());
    old->setTextFormat(label_->textFormat());
    old->setAttribute(Qt::WA_TransparentForMouseEvents);
    old->setGeometry(label_->geometry());
    out_ = new QGraphicsOpacityEffect(old);
    out_->setOpacity(1);
    old->setGraphicsEffect(out_);
    old->show();
    old->raise();
    old_ = old;
    label_->setText(text);
    in_ = new QGraphicsOpacityEffect(label_);
    in_->setOpacity(0);
    label_->setGraphicsEffect(in_);
    anim_->start();
}

double LabelCrossFade::opacity() const {
    return in_ ? in_->opacity() : 1.0;
}

void LabelCrossFade::finish() {
    // The copy owns its opacity effect and takes it along, so out_ must be cleared or the next
    // valueChanged would write to freed memory.
    delete old_.data();
    out_ = nullptr;
    if (in_) {
        label_->setGraphicsEffect(nullptr);  // deletes the effect
        in_ = nullptr;
    }
}

bool LabelCrossFade::eventFilter(QObject* watched, QEvent* event) {
    // The outgoing text stays where the label is laid out.
    if (watched == label_ && old_ &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        old_->setGeometry(label_->geometry());
    return false;
}

}  // namespace md
