/*
 * Draws the play/pause disc and a record's thumbnail, and turns record fields and seconds into
 * display text. paintThumbnail gets its picture from thumbnailOf, which looks in a static QCache
 * before decoding; the key is the whole base64 text, so records with the same picture share an
 * entry. Both painting functions save and restore the painter, so the caller's pen, brush and clip
 * survive. The cache has no lock and QPixmap belongs to the GUI thread, so call from there.
 */
#include "features/playback/widgets/now_playing_paint.h"
#include "core/display_text.h"

#include <QCache>
#include <QPainterPath>

namespace md::nowplaying {

void paintPlayDisc(QPainter& p, const QRectF& disc, QColor fill, QColor glyph, bool playing, double iconSize) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(disc);
    p.setBrush(glyph);
    const QPointF c = disc.center();
    const double s = iconSize;
    if (playing) {
        // With s = 20 the bars span -6.4 to -2 and 2 to 6.4 around the centre, so the pair is
        // symmetric.
        p.drawRoundedRect(QRectF(c.x() - s * 0.32, c.y() - s * 0.36, s * 0.22, s * 0.72), 1.5, 1.5);
        p.drawRoundedRect(QRectF(c.x() + s * 0.10, c.y() - s * 0.36, s * 0.22, s * 0.72), 1.5, 1.5);
    } else {
        QPainterPath tri;
        // The box of the triangle lies right of centre, but its centroid is only 0.04 s off, so it
        // looks centred.
        tri.moveTo(c.x() - s * 0.25, c.y() - s * 0.38);
        tri.lineTo(c.x() + s * 0.38, c.y());
        tri.lineTo(c.x() - s * 0.25, c.y() + s * 0.38);
        tri.closeSubpath();
        p.drawPath(tri);
    }
    p.restore();
}

namespace {
// A decoded thumbnail takes about a megabyte, and a long session shows a new
// one for every score it opens: only the last few are kept.
constexpr int kKeptThumbnails = 8;
QCache<QString, QPixmap>& decodedThumbnails() {
    static QCache<QString, QPixmap> cache(kKeptThumbnails);
    return cache;
}
}  // namespace

QPixmap thumbnailOf(const QVariantMap& record) {
    const QString text = record.value(QStringLiteral("thumbnail")).toString();
    if (text.isEmpty()) return {};
    auto& cache = decodedThumbnails();
    // Returned by value because the cache owns the object and a later insert may delete it.
    if (const QPixmap* kept = cache.object(text)) return *kept;
    QPixmap pm;
    pm.loadFromData(QByteArray::fromBase64(text.toLatin1()));
    // The cache takes ownership, and each entry costs 1, so the limit counts pictures. A failed
    // decode is stored as a null pixmap too, which spares decoding the same bad text at each
    // repaint.
    cache.insert(text, new QPixmap(pm));
    return pm;
}

int keptThumbnailCount() { return int(decodedThumbnails().count()); }

void paintThumbnail(QPainter& p, const QRectF& area, const QVariantMap& record, double radius) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(area, radius, radius);
    p.setClipPath(clip);
    p.fillRect(area, QColor(0xFFFFFFFF));
    const QPixmap pm = thumbnailOf(record);
    if (!pm.isNull()) {
        p.drawPixmap(area, pm, QRectF(pm.rect()));
    } else {
        // Faint staff lines stand in for a missing picture.
        p.setPen(QPen(QColor(0x33060D18), 1));
        for (int i = 0; i < 5; ++i) {
            const double y = area.top() + area.height() * (0.3 + 0.1 * i);
            p.drawLine(QPointF(area.left() + 6, y), QPointF(area.right() - 6, y));
        }
    }
    p.restore();
}

QString displayTitle(const QVariantMap& record) {
    const QString title = displayText(record.value(QStringLiteral("title")).toString());
    if (!title.isEmpty()) return title;
    return QStringLiteral("Score ") + record.value(QStringLiteral("hash")).toString().left(8).toUpper();
}

QString formatTime(int seconds) {
    if (seconds <= 0) return QStringLiteral("0:00");
    // Minutes don't roll over into hours: 3725 gives "62:05".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace md::nowplaying
