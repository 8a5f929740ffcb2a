#include "features/score_viewer/widgets/shimmer.h"

#include <QImage>
#include <QLayout>
#include <QPainter>

namespace md {

Shimmer::Shimmer(QWidget* child, QColor base, QColor highlight, int periodMs, QWidget* parent)
    : QWidget(parent), child_(child), base_(base), highlight_(highlight) {
    // The child is only rendered as the mask. It sits inside an empty frame
    // that clips it away on screen, so it is laid out and counted visible
    // (render() draws its children) without becoming a window of its own.
    clip_ = new QWidget(this);
    clip_->setGeometry(0, 0, 0, 0);
    clip_->setAttribute(Qt::WA_TransparentForMouseEvents);
    child_->setParent(clip_);
    child_->show();
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setDuration(periodMs);
    animation_.setLoopCount(-1);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        value_ = v.toDouble();
        update();
    });
    setSizePolicy(child_->sizePolicy());
}

Shimmer::~Shimmer() = default;

QSize Shimmer::sizeHint() const {
    return child_->sizeHint();
}

QLinearGradient Shimmer::gradientFor(QSizeF size, double v, QColor base, QColor highlight) {
    const double dx = bandShift(size.width(), v);
    QLinearGradient g(QPointF(dx, 0), QPointF(size.width() + dx, size.height()));
    g.setColorAt(0.3, base);
    g.setColorAt(0.5, highlight);
    g.setColorAt(0.7, base);
    return g;
}

void Shimmer::resizeEvent(QResizeEvent*) {
    child_->resize(size());
    if (child_->layout()) child_->layout()->activate();
    shapes_ = QImage();
}

void Shimmer::showEvent(QShowEvent*) {
    if (!isAnimating()) animation_.start();
}

void Shimmer::hideEvent(QHideEvent*) {
    animation_.stop();
}

void Shimmer::paintEvent(QPaintEvent*) {
    // The child's shapes are still, only the band moves: they are rendered
    // once per size, and each frame fills the band and keeps it to them.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    if (shapes_.size() != pixels || shapes_.devicePixelRatio() != ratio) {
        shapes_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        shapes_.setDevicePixelRatio(ratio);
        shapes_.fill(Qt::transparent);
        child_->render(&shapes_, QPoint(), QRegion(), QWidget::DrawChildren);
        frame_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        frame_.setDevicePixelRatio(ratio);
    }
    {
        QPainter p(&frame_);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), gradientFor(size(), value_, base_, highlight_));
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, shapes_);
    }
    QPainter(this).drawImage(0, 0, frame_);
}

}  // namespace md
