/*
 * Covers a window with a barrier, centres one card on it and delivers a single closing value
 * through finished(). setCard() starts the display, optionally animating a picture of the card,
 * and close() or the destructor ends it. closed_ is set before the signal goes out, so it is
 * emitted only once.
 */
#include "features/academy/widgets/modal_overlay.h"

#include <QCoroSignal>
#include <QMouseEvent>
#include <QPainter>

namespace md {

ModalOverlay::ModalOverlay(QWidget* context, ModalOverlayOptions options)
    : QWidget(context->window()), options_(std::move(options)) {
    setObjectName(QStringLiteral("ModalOverlay"));
    setAccessibleName(options_.barrierLabel);
    // Watching the window's resize events keeps the barrier and card fitted to it.
    parentWidget()->installEventFilter(this);
    setGeometry(parentWidget()->rect());
}

ModalOverlay::~ModalOverlay() {
    if (!closed_) {
        closed_ = true;
        Q_EMIT finished({});
    }
}

void ModalOverlay::setCard(QWidget* card) {
    card_ = card;
    placeCard();
    show();
    raise();
    if (options_.transitionMs <= 0) return;
    // A widget cannot be scaled, so its picture is while it comes in.
    snapshot_ = card_->grab();
    card_->hide();
    t_ = 0;
    anim_ = new QVariantAnimation(this);
    anim_->setDuration(options_.transitionMs);
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        t_ = v.toDouble();
        update();
    });
    connect(anim_, &QVariantAnimation::finished, this, [this] {
        t_ = 1;
        snapshot_ = {};
        if (card_ && !closed_) card_->show();
        update();
    });
    anim_->start();
}

void ModalOverlay::close(QVariant value) {
    if (closed_) return;
    closed_ = true;
    hide();
    Q_EMIT finished(value);
    // Deletion is deferred so that handlers of finished() still find a live object.
    deleteLater();
}

// Ask before closing: once closed, the value is gone and an invalid QVariant comes back.
Task<QVariant> ModalOverlay::result() {
    if (closed_) co_return QVariant();
    auto waiting = qCoro(this, &ModalOverlay::finished);
    const QVariant value = co_await std::move(waiting);
    co_return value;
}

void ModalOverlay::placeCard() {
    setGeometry(parentWidget()->rect());
    if (!card_) return;
    card_->adjustSize();
    // Leaves 12 px on each side. In an 800x600 window a 440x500 card lands at (180, 50).
    const QSize size = card_->size().boundedTo(this->size() - QSize(24, 24));
    card_->resize(size);
    card_->move((width() - size.width()) / 2, (height() - size.height()) / 2);
}

bool ModalOverlay::eventFilter(QObject* o, QEvent* e) {
    if (o == parentWidget() && e->type() == QEvent::Resize) placeCard();
    return false;
}

void ModalOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor barrier = options_.barrier;
    barrier.setAlphaF(barrier.alphaF() * float(t_));
    p.fillRect(rect(), barrier);
    if (snapshot_.isNull() || !card_) return;
    // From 0.85, halfway gives 0.85 + 0.15 * 0.5 = 0.925, scaled about the card's centre.
    const double scale = options_.scaleFrom + (1.0 - options_.scaleFrom) * t_;
    const QRectF target = card_->geometry();
    p.setOpacity(t_);
    p.translate(target.center());
    p.scale(scale, scale);
    p.translate(-target.width() / 2, -target.height() / 2);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QRectF(QPointF(0, 0), target.size()), snapshot_, snapshot_.rect());
}

void ModalOverlay::mousePressEvent(QMouseEvent* e) {
    e->accept();
    if (!options_.dismissible) return;
    // Presses the card's children ignore arrive here too and must not dismiss it.
    if (card_ && card_->geometry().contains(e->position().toPoint())) return;
    close({});
}

}  // namespace md
