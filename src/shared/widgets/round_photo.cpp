/*
 * Scales the photo to cover the box, crops it evenly about its centre, draws it through a circular
 * clip and then lays the ring on top.
 */
#include "shared/widgets/round_photo.h"

#include <QPainterPath>

namespace md {

void paintRoundPhoto(QPainter& p, const QRectF& box, const QImage& photo, const QColor& ring,
                     double ringWidth) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(box);
    p.setClipPath(circle);
    // Device pixels, so the picture stays sharp on dense screens.
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // A box of 40 by 40 at ratio 2 asks for 80 by 80 pixels; an empty box still gives 1 by 1.
    const QSize target = (box.size() * ratio).toSize().expandedTo(QSize(1, 1));
    const QImage cover =
        photo.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // A 200 by 100 photo for an 80 by 80 target becomes 160 by 80, so the crop starts at x = 40.
    const QRectF source((cover.width() - target.width()) / 2.0,
                        (cover.height() - target.height()) / 2.0, target.width(), target.height());
    p.drawImage(box, cover, source);
    p.setClipping(false);
    if (ringWidth > 0) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ring, ringWidth));
        // A pen straddles its line, so insetting by half its width puts the ring's outer edge on
        // the box.
        const double in = ringWidth / 2;
        p.drawEllipse(box.adjusted(in, in, -in, -in));
    }
    p.restore();
}

}  // namespace md
