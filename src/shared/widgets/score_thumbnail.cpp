/*
 * Shows a score's picture cropped to fill the widget, or a drawn piece of sheet music when there
 * is none. setThumbnail turns the base64 text into bytes through a cache shared by the whole
 * process, then into an image; paintEvent just checks whether that image is null. The placeholder
 * has a small form with two beamed notes for narrow areas and a full form with three staves.
 */
#include "shared/widgets/score_thumbnail.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include "shared/widgets/icons.h"

namespace md {
namespace {
QHash<QString, QByteArray>& bytesCache() {
    static QHash<QString, QByteArray> cache;  // grows only; one entry per distinct text
    return cache;
}

QColor withAlpha(QRgb rgb, double a) {
    QColor c = QColor::fromRgb(rgb);
    c.setAlphaF(static_cast<float>(a));
    return c;
}

// Draws a note head tilted by 0.25 radians, about 14 degrees, with its right end raised. It uses
// the pen and brush the caller has set, so those must be chosen first.
void head(QPainter& p, QPointF c, double w, double h) {
    p.save();
    p.translate(c);
    p.rotate(-0.25 * 180 / M_PI);
    p.drawEllipse(QPointF(0, 0), w / 2, h / 2);
    p.restore();
}
}  // namespace

void SheetMusicPlaceholderPainter::paint(QPainter& p, const QSizeF& size) const {
    const double W = size.width(), H = size.height();
    const QRgb lines = 0xFF1E1E1E, ink = 0xFF2C2C2C;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (isSmallForm(W)) {
        p.setPen(QPen(withAlpha(lines, 0.06), 1));
        for (int k = 1; k <= 5; ++k) p.drawLine(QPointF(4, H / 6 * k), QPointF(W - 4, H / 6 * k));
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(ink, 0.7));
        head(p, {0.38 * W, 0.62 * H}, 7, 4.8);
        head(p, {0.62 * W, 0.5 * H}, 7, 4.8);
        QPen stem(withAlpha(ink, 0.7), 1.5);
        stem.setCapStyle(Qt::RoundCap);
        p.setPen(stem);
        // Both stems rise 0.28 of the height from their heads. At a height of 60 the heads lie at
        // 37.2 and 30 and the tips at 20.4 and 13.2, so the beam slopes upward.
        const QPointF tip1(0.38 * W + 3, 0.62 * H - 0.28 * H), tip2(0.62 * W + 3, 0.5 * H - 0.28 * H);
        p.drawLine(QPointF(0.38 * W + 3, 0.62 * H), tip1);
        p.drawLine(QPointF(0.62 * W + 3, 0.5 * H), tip2);
        QPen beam(withAlpha(ink, 0.7), 2.8);
        beam.setCapStyle(Qt::SquareCap);
        p.setPen(beam);
        p.drawLine(tip1, tip2);
        p.restore();
        return;
    }

    const QPen staffPen(withAlpha(lines, 0.08), 1);
    QPen stemPen(withAlpha(ink, 0.6), 1.2);
    stemPen.setCapStyle(Qt::RoundCap);
    const QBrush noteBrush(withAlpha(ink, 0.6));
    // An alpha of 153 out of 255 is the same 0.6 that the heads and stems use.
    const QColor ink60 = QColor::fromRgba((153u << 24) | (ink & 0xFFFFFF));
    const double U = W - 24;
    // f is the note's place along the staff's width, step counts 2 pixels down from the top line,
    // and up tells which way the stem points.
    struct Note { double f; int step; bool up; };
    const QList<QList<Note>> staves{
        {{0.25, 4, true}, {0.40, 2, true}, {0.55, 5, false}, {0.70, 3, true}, {0.85, 1, true}},
        {{0.20, 3, true}, {0.35, 5, false}, {0.50, 6, false}, {0.65, 4, true}, {0.78, 2, true}, {0.88, 3, true}},
        {{0.25, 1, true}, {0.45, 3, true}, {0.65, 2, true}, {0.80, 4, true}},
    };
    for (int s = 0; s < 3; ++s) {
        const double ys = staffTop(s, H);
        p.setPen(staffPen);
        for (int k = 0; k < 5; ++k) p.drawLine(QPointF(12, ys + 4 * k), QPointF(W - 12, ys + 4 * k));
        p.drawLine(QPointF(12, ys), QPointF(12, ys + 16));
        p.drawLine(QPointF(W - 12, ys), QPointF(W - 12, ys + 16));
        // Clef mark.
        p.setPen(Qt::NoPen);
        p.setBrush(noteBrush);
        p.drawEllipse(QPointF(17, ys + 12), 2, 2);
        p.setPen(stemPen);
        p.drawLine(QPointF(18.2, ys + 2), QPointF(18.2, ys + 12));
        p.setBrush(Qt::NoBrush);
        QPainterPath arc;
        const QRectF arcRect(QPointF(15.5, ys + 2), QPointF(19.5, ys + 7));
        // Starts near the top of the box and sweeps about 180 degrees clockwise, since negative
        // angles run that way in Qt, so the arc bulges to the right.
        arc.arcMoveTo(arcRect, 1.5 * 180 / M_PI);
        arc.arcTo(arcRect, 1.5 * 180 / M_PI, -3.14 * 180 / M_PI);
        p.drawPath(arc);

        for (const Note& n : staves[s]) {
            // Staff lines are 4 pixels apart, so even steps from 0 to 8 fall on a line and odd
            // ones between: step 4 is ys + 8, the middle line.
            const double x = 12 + n.f * U, y = ys + 2 * n.step;
            // Stems go up from the right side of the head or down from the left, 11 pixels either
            // way.
            const double d = n.up ? 2.5 : -2.5;
            const QPointF tip(x + d, n.up ? y - 11 : y + 11);
            p.setPen(Qt::NoPen);
            p.setBrush(noteBrush);
            head(p, {x, y}, 5.5, 3.5);
            // This note draws the stems and beam for itself and the next one. The exact comparison
            // works because it repeats the literal from the table; change both together, along
            // with the 0.88 and the ys + 6 (step 3) that stand for the next note.
            if (s == 1 && n.f == 0.78) {
                const double x2 = 12 + 0.88 * U, y2 = ys + 6;
                const QPointF tip2(x2 + d, y2 - 11);
                p.setPen(stemPen);
                p.drawLine(QPointF(x + d, y), tip);
                p.drawLine(QPointF(x2 + d, y2), tip2);
                QPen beam(ink60, 2);
                beam.setCapStyle(Qt::SquareCap);
                p.setPen(beam);
                p.drawLine(tip, tip2);
                continue;
            }
            if (s == 1 && n.f == 0.88) continue;  // its stem belongs to the beam
            p.setPen(stemPen);
            p.drawLine(QPointF(x + d, y), tip);
            // Of the notes in the table, steps 3 and 6 get a flag. The factor u mirrors it, so it
            // curls from the tip back towards the head on both kinds of stem.
            if (n.step % 3 == 0) {
                const double u = n.up ? 1 : -1;
                QPainterPath flag(tip);
                flag.quadTo(tip + QPointF(3 * u, 3 * u), tip + QPointF(1.5 * u, 7 * u));
                QPen fp(ink60, 1);
                fp.setCapStyle(Qt::RoundCap);
                p.setPen(fp);
                p.setBrush(Qt::NoBrush);
                p.drawPath(flag);
            }
        }
    }
    p.restore();
}

ScoreThumbnail::ScoreThumbnail(std::optional<QString> thumbnail, QWidget* parent) : QWidget(parent) {
    setThumbnail(std::move(thumbnail));
}

QByteArray ScoreThumbnail::decodedBytes(const QString& base64) {
    auto& cache = bytesCache();
    auto it = cache.constFind(base64);
    if (it != cache.constEnd()) return *it;
    const auto result = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A failed decode is cached as empty bytes too, so the same bad text is not decoded again.
    const QByteArray bytes = result ? result.decoded : QByteArray();
    cache.insert(base64, bytes);
    return bytes;
}

qsizetype ScoreThumbnail::cacheSize() { return bytesCache().size(); }

void ScoreThumbnail::setThumbnail(std::optional<QString> thumbnail) {
    // Cleared first, so that no text, bad base64 and bytes that are not an image all end in the
    // placeholder rather than the previous picture.
    image_ = QImage();
    if (thumbnail) {
        const QByteArray bytes = decodedBytes(*thumbnail);
        if (!bytes.isEmpty()) image_ = QImage::fromData(bytes);
    }
    update();
}

void ScoreThumbnail::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!image_.isNull()) {
        // Cover the area, cropping what overflows.
        const QSizeF scaled = QSizeF(image_.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        // The offsets turn negative where the picture overflows: 200 by 100 in a 100 by 100 view
        // is drawn from x = -50, and the widget's edges cut off 50 on both sides.
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                            scaled.height());
        p.drawImage(target, image_);
        return;
    }
    p.fillRect(rect(), QColor::fromRgba(0xFFFAF7F0));
    p.save();
    // Leaves 8 pixels free above and below: a view 100 high gives the staves 84. Below 16 the
    // height is held at 0 instead of going negative.
    p.translate(0, 8);
    SheetMusicPlaceholderPainter().paint(p, QSizeF(width(), std::max(0, height() - 16)));
    p.restore();
    paintIcon(p, Icon::musicNote, QRectF(width() - 4 - 48, height() - 4 - 48, 48, 48), QColor(0, 0, 0, 13));
}

}  // namespace md
