/*
 * Draws the waveform in layers from back to front: the selection's tint, the bars, the playhead,
 * then the handles, which therefore stay on top. Positions in the input are fractions of the
 * width, so everything scales with the size passed in, and the painter's state is restored at the
 * end.
 */
#include "features/audio_import/widgets/crop_waveform_painter.h"

#include <algorithm>

namespace md {
namespace {

void drawHandle(QPainter& p, double x, double h, const QColor& accent) {
    QPen line(accent, 3);
    line.setCapStyle(Qt::RoundCap);
    p.setPen(line);
    p.drawLine(QPointF(x, 0), QPointF(x, h));
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(QRectF(x - 13, h / 2 - 7, 26, 14), 6, 6);
    QPen grip(QColor(0x06, 0x0D, 0x18), 1.2);
    grip.setCapStyle(Qt::RoundCap);
    p.setPen(grip);
    for (double dx : {-2.0, 2.0})
        p.drawLine(QPointF(x + dx, h / 2 - 5), QPointF(x + dx, h / 2 + 5));
}

}  // namespace

void paintCropWaveform(QPainter& p, const QSizeF& size, const CropPaintInput& in) {
    // Without bars the slot width below would divide by zero.
    if (in.bars.isEmpty()) return;
    const double w = size.width();
    const double h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor selection = in.accent;
    selection.setAlphaF(0.12f);
    p.fillRect(QRectF(in.start * w, 0, (in.end - in.start) * w, h), selection);

    const double slot = w / double(in.bars.size());
    // 64 bars on a width of 320 get slots of 5 and a thickness of 2.75.
    const double thickness = std::clamp(0.55 * slot, 1.5, 4.0);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < in.bars.size(); ++i) {
        const double x = i * slot + slot / 2;
        // Silent bars still show 2 px; std::clamp needs h to be at least 2.
        const double bh = std::clamp(in.bars[i] * h, 2.0, h);
        // The bar's centre decides: with start at 0.25 of 320, bar 15 at 77.5 is outside and bar
        // 16 at 82.5 inside.
        const bool inside = in.start * w <= x && x <= in.end * w;
        p.setBrush(inside ? in.accent : kCropOutsideBarColor);
        p.drawRoundedRect(QRectF(x - thickness / 2, h / 2 - bh / 2, thickness, bh), thickness / 2,
                          thickness / 2);
    }
    if (in.showPlayhead) {
        const double x = in.playhead * w;
        p.setPen(QPen(QColor(255, 255, 255, int(0.85 * 255)), 1.5));
        p.drawLine(QPointF(x, 2), QPointF(x, h - 2));
    }
    drawHandle(p, in.start * w, h, in.accent);
    drawHandle(p, in.end * w, h, in.accent);
    p.restore();
}

}  // namespace md
