#include "features/score_viewer/widgets/shimmer.h"

#include <QImage>
#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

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
        const QRect band = bandColumns(size(), value_);
        const QRect dirty = band | band_;
        band_ = band;
        if (!dirty.isEmpty()) update(dirty);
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

QRect Shimmer::bandColumns(QSize size, double v) {
    const double w = size.width(), h = size.height();
    if (w <= 0 || h <= 0) return {};
    // Along the gradient, t = ((x - dx) w + y h) / (w^2 + h^2); the colour
    // differs from base only for t between the outer stops, 0.3 and 0.7.
    const double dx = bandShift(w, v), d = w * w + h * h;
    const double left = dx + (0.3 * d - h * h) / w, right = dx + 0.7 * d / w;
    // A pixel's worth on each side for the pixels the band's edge touches.
    const QRect columns(QPoint(int(std::floor(left)) - 1, 0),
                        QPoint(int(std::ceil(right)) + 1, size.height() - 1));
    return columns & QRect(QPoint(), size);
}

void Shimmer::resizeEvent(QResizeEvent*) {
    child_->resize(size());
    if (child_->layout()) child_->layout()->activate();
    shapes_ = QImage();
    band_ = bandColumns(size(), value_);
}

void Shimmer::showEvent(QShowEvent*) {
    if (!isAnimating()) animation_.start();
}

void Shimmer::hideEvent(QHideEvent*) {
    animation_.stop();
}

void Shimmer::paintEvent(QPaintEvent* event) {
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
        p.setClipRect(event->rect());
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), gradientFor(size(), value_, base_, highlight_));
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, shapes_);
    }
    QPainter(this).drawImage(0, 0, frame_);
}

}  // namespace md
