/*
 * Paints the whole overlay from the widget's size, the hint text and p_, the pulse that an endless
 * animation moves between 0 and 1. Each animation step stores the pulse and asks for a repaint,
 * and paintEvent works out all positions again, so a resize needs no extra handling. The drawing
 * order matters, as later layers cover earlier ones: dimming, corner marks, band, pill.
 */
#include "features/omr/widgets/camera_frame_guide.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "core/theme/app_colors.h"
#include "features/omr/widgets/camera_frame_geometry.h"

namespace md {

CameraFrameGuide::CameraFrameGuide(QString hint, QWidget* parent)
    : QWidget(parent), hint_(std::move(hint)), ctrl_(new QVariantAnimation(this)) {
    // Clicks and drags pass through to the widgets under the guide.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // 0 -> 1 in 2.5 s and back, for as long as the guide lives.
    ctrl_->setStartValue(0.0);
    // The peak lies at half of the 5000 ms. Start and end are both 0, so one loop joins the next
    // without a jump.
    ctrl_->setKeyValueAt(0.5, 1.0);
    ctrl_->setEndValue(0.0);
    ctrl_->setDuration(5000);
    ctrl_->setLoopCount(-1);
    connect(ctrl_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        p_ = v.toDouble();
        update();
    });
    ctrl_->start();
}

void CameraFrameGuide::setHint(QString hint) {
    hint_ = std::move(hint);
    update();
}

void CameraFrameGuide::setPulseForTesting(double p) {
    // Stopped first, or the next animation step would overwrite the given value. Nothing here
    // starts it again.
    ctrl_->stop();
    p_ = p;
    update();
}

void CameraFrameGuide::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = CameraFrameGeometry::frameRect(size());
    const QColor gold = QColor::fromRgba(AppColors::gold);

    QPainterPath outside;
    outside.addRect(rect());
    QPainterPath hole;
    hole.addRoundedRect(frame, 12, 12);
    // Subtracting the rounded frame leaves its inside unpainted, so the preview keeps its full
    // brightness there. 153 of 255 is 60 percent black.
    painter.fillPath(outside.subtracted(hole), QColor(0, 0, 0, 153));

    QPen corner(gold, 3.5, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(corner);
    const double arm = 32;
    // dx and dy are the directions in which the two arms leave the corner: -1, 1 at the top right
    // draws one to the left and one downwards, so both follow the frame's edges.
    const auto mark = [&](QPointF c, double dx, double dy) {
        painter.drawLine(c, c + QPointF(dx * arm, 0));
        painter.drawLine(c, c + QPointF(0, dy * arm));
    };
    mark(frame.topLeft(), 1, 1);
    mark(frame.topRight(), -1, 1);
    mark(frame.bottomLeft(), 1, -1);
    mark(frame.bottomRight(), -1, -1);

    const double y = CameraFrameGeometry::bandY(frame, p_);
    const double half = CameraFrameGeometry::kBandHalfHeight;
    // The gradient uses widget coordinates and so moves with the pulse: with the frame's top at
    // 100, a height of 400 and p_ at 0.25, y is 200 and the band runs from 182 to 218.
    QLinearGradient band(0, y - half, 0, y + half);
    const auto at = [&](double a) {
        QColor c = gold;
        c.setAlphaF(float(a));
        return c;
    };
    band.setColorAt(0, at(0));
    band.setColorAt(0.25, at(0.15));
    band.setColorAt(0.5, at(0.35));
    band.setColorAt(0.75, at(0.15));
    band.setColorAt(1, at(0));
    painter.fillRect(QRectF(frame.left(), y - half, frame.width(), 2 * half), band);
    painter.setPen(QPen(gold, 1.5));
    painter.drawLine(QPointF(frame.left(), y), QPointF(frame.right(), y));

    QFont font = painter.font();
    font.setPointSizeF(13);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QSizeF pill(metrics.horizontalAdvance(hint_) + 36, metrics.height() + 18);
    // The pill's centre lies 78 percent of the way from the middle to the bottom edge: 400 + 0.78
    // * 400 = 712 in a view 800 tall.
    const QPointF centre(width() / 2.0, height() / 2.0 + 0.78 * (height() / 2.0));
    const QRectF box(centre.x() - pill.width() / 2, centre.y() - pill.height() / 2, pill.width(),
                     pill.height());
    QColor border = gold;
    border.setAlphaF(0.25f);
    painter.setPen(QPen(border, 1));
    painter.setBrush(QColor(10, 20, 34, 217));
    painter.drawRoundedRect(box, 20, 20);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, hint_);
}

}  // namespace md
