/*
 * Paints glows, bars and discs by copying cached images. Each paint function rounds its geometry
 * to an integer key, and the image is made only when that key is new. A glow is drawn as a
 * coverage mask, blurred, tinted and then stored with its padding; bars and discs are stored
 * unblurred. The caches are unlocked function statics: whole bars, gradient columns and discs have
 * a size limit, while glows and bar ends are looked up without one.
 */
#include "features/score_viewer/widgets/glow_sprites.h"

#include <QHash>
#include <QLinearGradient>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "shared/utils/find_or_make.h"

namespace md {
namespace {

// Holds integers so that equality is exact and nearly equal sizes share a sprite. barEnd() uses
// the same type in a map of its own, with kinds 2 and 3 and whole pixels in w and h.
struct SpriteKey {
    int kind;           // 0 rounded rect, 1 circle
    int w, h;           // in quarter pixels (circle: radius in w)
    int radius, sigma;  // in hundredths
    QRgb color;
    bool operator==(const SpriteKey&) const = default;
};
struct SpriteKeyHash {
    size_t operator()(const SpriteKey& k) const {
        return qHashMulti(0, k.kind, k.w, k.h, k.radius, k.sigma, k.color);
    }
};
struct Sprite {
    QImage image;
    // Blur margin on each side of the shape; callers subtract it to find where the image goes.
    double pad = 0;
};

std::unordered_map<SpriteKey, Sprite, SpriteKeyHash>& sprites() {
    static std::unordered_map<SpriteKey, Sprite, SpriteKeyHash> map;
    return map;
}

// Serves as both the mask's margin and the kernel's half width, so the blur of an edge pixel just
// fits in the image. Sigma 2.5 gives 8.
int padFor(double sigma) {
    return int(std::ceil(3 * sigma));
}

// The colour at the blurred mask's coverage, premultiplied.
QImage tint(const QImage& alpha, const QColor& color) {
    QImage out(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    const QRgb c = color.rgba();
    const int a0 = qAlpha(c);
    for (int y = 0; y < alpha.height(); ++y) {
        const uchar* src = alpha.constScanLine(y);
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < alpha.width(); ++x) {
            // The colour's own alpha scales the coverage: 128 under alpha 200 gives 100.
            const int a = src[x] * a0 / 255;
            dst[x] = qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), a));
        }
    }
    return out;
}

// `draw(painter, pad)` draws the shape; a template, not a std::function, so
// a lookup that finds the sprite allocates nothing.
template <class Draw>
const Sprite& sprite(const SpriteKey& key, const Draw& draw, QSize shapeSize, double sigma,
                     const QColor& color) {
    // The maker runs only on a miss, so whatever changes the picture must be in the key.
    return findOrMake(sprites(), key, [&] {
        const int pad = padFor(sigma);
        QImage mask(shapeSize + QSize(2 * pad, 2 * pad), QImage::Format_Alpha8);
        mask.fill(0);
        {
            // The inner block ends this painter before the mask is read by the blur.
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            // Only alpha survives in the mask; the real colour comes from tint().
            p.setBrush(Qt::black);
            draw(p, pad);
        }
        return Sprite{tint(blurAlpha(mask, sigma), color), double(pad)};
    });
}

// 10.1 and 10.12 both give 40, so the two widths share whichever sprite was made first.
int quarter(double v) {
    return int(std::lround(v * 4));
}
int hundredth(double v) {
    return int(std::lround(v * 100));
}

}  // namespace

// Blurs along rows, then down columns, which gives the same result as a square kernel for far
// fewer samples: 26 per pixel instead of 169 at sigma 2. The first pass stays in floats so that
// rounding happens once.
QImage blurAlpha(const QImage& mask, double sigma) {
    QImage src = mask.convertToFormat(QImage::Format_Alpha8);
    // A zero sigma would divide by zero in the kernel's exponent.
    if (sigma <= 0) return src;
    const int r = padFor(sigma);
    std::vector<float> kernel(size_t(2 * r + 1));
    float sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += kernel[size_t(i + r)] = std::exp(-(i * i) / float(2 * sigma * sigma));
    // With weights adding up to 1, a flat area wider than the kernel keeps its coverage.
    for (float& k : kernel) k /= sum;
    const int w = src.width(), h = src.height();
    std::vector<float> tmp(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar* row = src.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int i = -r; i <= r; ++i) {
                // Samples outside the image count as zero and the weights are not rescaled, so a
                // shape touching the edge fades there; sprite() pads its masks for this reason.
                const int xx = x + i;
                if (xx >= 0 && xx < w) acc += row[xx] * kernel[size_t(i + r)];
            }
            tmp[size_t(y) * size_t(w) + size_t(x)] = acc;
        }
    }
    QImage out(w, h, QImage::Format_Alpha8);
    for (int y = 0; y < h; ++y) {
        uchar* row = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int i = -r; i <= r; ++i) {
                const int yy = y + i;
                if (yy >= 0 && yy < h)
                    acc += tmp[size_t(yy) * size_t(w) + size_t(x)] * kernel[size_t(i + r)];
            }
            row[x] = uchar(std::clamp(int(std::lround(acc)), 0, 255));
        }
    }
    return out;
}

void paintBlurredRoundedRect(QPainter& painter, const QRectF& rect, double radius, double sigma,
                             const QColor& color) {
    if (rect.width() <= 0 || rect.height() <= 0) return;
    const int pad = padFor(sigma);
    // Rows further than 3 sigma from both ends are all alike.
    const double core = 2.0 * pad + 2 * radius + 2;
    // With sigma 4 and radius 6, pad is 12 and core is 38, so a rect 200 high uses a 38 px shape
    // in an image 62 high. Its row 31 blurs rows 19 to 43, which all lie on the straight sides, so
    // that row can be stretched.
    const bool sliced = rect.height() > core;
    // Short shapes round up to an even height, so 13 and 14 share one sprite.
    const double spriteHeight = sliced ? core : std::ceil(rect.height() / 2) * 2;
    const SpriteKey key{0,
                        quarter(rect.width()),
                        quarter(spriteHeight),
                        hundredth(radius),
                        hundredth(sigma),
                        color.rgba()};
    const QSize shape(int(std::ceil(rect.width())), int(std::ceil(spriteHeight)));
    const double w = rect.width();
    const Sprite& s = sprite(
        key,
        [&](QPainter& p, double at) {
            p.drawRoundedRect(QRectF(at, at, w, spriteHeight), radius, radius);
        },
        shape, sigma, color);
    const QImage& img = s.image;
    const QPointF origin = rect.topLeft() - QPointF(s.pad, s.pad);
    if (!sliced) {
        painter.drawImage(origin, img);
        return;
    }
    // In the example above, 31 rows go to each end, and row 31 is stretched over the remaining 162
    // of 224 px.
    const int half = img.height() / 2;
    const double fullHeight = rect.height() + 2 * s.pad;
    painter.drawImage(QRectF(origin.x(), origin.y(), img.width(), half), img,
                      QRectF(0, 0, img.width(), half));
    painter.drawImage(QRectF(origin.x(), origin.y() + half, img.width(), fullHeight - 2 * half),
                      img, QRectF(0, half, img.width(), 1));
    painter.drawImage(QRectF(origin.x(), origin.y() + fullHeight - half, img.width(), half), img,
                      QRectF(0, img.height() - half, img.width(), half));
}

void paintBlurredCircle(QPainter& painter, QPointF center, double radius, double sigma,
                        const QColor& color, double opacity) {
    if (radius <= 0 || opacity <= 0) return;
    // Half-pixel steps of the radius are finer than the blur shows.
    const double r = std::max(0.5, std::round(radius * 2) / 2);
    const SpriteKey key{1, quarter(r), 0, 0, hundredth(sigma), color.rgba()};
    // Radius 7.3 becomes 7.5, so d is 15 and the circle's centre lies 7.5 px past the padding. The
    // draw position below subtracts the same offset.
    const int d = int(std::ceil(2 * r));
    const Sprite& s = sprite(
        key,
        [&](QPainter& p, double at) { p.drawEllipse(QPointF(at + d / 2.0, at + d / 2.0), r, r); },
        QSize(d, d), sigma, color);
    // Multiplied into the painter's opacity, so a fade set by the caller still applies, and put
    // back afterwards.
    const double before = painter.opacity();
    painter.setOpacity(before * opacity);
    painter.drawImage(center - QPointF(s.pad + d / 2.0, s.pad + d / 2.0), s.image);
    painter.setOpacity(before);
}

namespace {
// One rounded end of a bar, `w` by `r` pixels, in a solid colour.
const QImage& barEnd(int w, int r, const QColor& color, bool top) {
    static std::unordered_map<SpriteKey, QImage, SpriteKeyHash> ends;
    const SpriteKey key{top ? 2 : 3, w, r, 0, 0, color.rgba()};
    return findOrMake(ends, key, [&] {
        QImage img(w, r, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // The shape is twice the image's height, so only one end falls inside: with r 5, the
        // bottom end is drawn from -5 to 5 and its upper half is cut off.
        p.drawRoundedRect(QRectF(0, top ? 0 : -r, w, 2.0 * r), r, r);
        // The painter would otherwise still be active on the image when it is returned.
        p.end();
        return img;
    });
}

// Bars up to this height are drawn whole from one sprite per size and
// colours; taller ones from their two ends and a stretched middle.
constexpr int kMaxWholeBarHeight = 64;
// Sprites of whole bars and gradient columns kept before starting over.
constexpr size_t kMaxBarSprites = 4096;
constexpr int kColumnRows = 256;

// Sizes are whole pixels and r is already limited by paintRoundedBar(), so bars whose larger radii
// were cut to the same value share an image.
struct BarKey {
    int w, h, r;
    QRgb top, bottom;
    bool operator==(const BarKey&) const = default;
};
struct BarKeyHash {
    size_t operator()(const BarKey& k) const {
        return qHashMulti(0, k.w, k.h, k.r, k.top, k.bottom);
    }
};

// A column running from `top` to `bottom` down its rows, stretched over a
// bar's middle in place of a gradient fill (which costs a brush and a
// colour table per bar).
const QImage& gradientColumn(const QColor& top, const QColor& bottom) {
    static std::unordered_map<quint64, QImage> columns;
    // Two 32-bit colours fill the 64 bits exactly, so different pairs cannot share a key.
    const quint64 key = (quint64(top.rgba()) << 32) | bottom.rgba();
    return findOrMake(
        columns, key,
        [&] {
            QImage img(1, kColumnRows, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            QLinearGradient g(0, 0, 0, kColumnRows);
            g.setColorAt(0, top);
            g.setColorAt(1, bottom);
            p.fillRect(img.rect(), g);
            p.end();
            return img;
        },
        kMaxBarSprites);
}

// Expects r of at least 1 and at most half of w and h, or the ends would overlap. Tall bars are
// painted straight through it; wholeBar() uses it to fill its image.
void paintBarPieces(QPainter& painter, int x, int y0, int w, int h, int r, const QColor& top,
                    const QColor& bottom) {
    const int y1 = y0 + h;
    painter.drawImage(QPoint(x, y0), barEnd(w, r, top, true));
    painter.drawImage(QPoint(x, y1 - r), barEnd(w, r, bottom, false));
    // At exactly twice r the ends meet and leave no middle.
    if (h <= 2 * r) return;
    const QRect middle(x, y0 + r, w, h - 2 * r);
    if (top == bottom) {
        painter.fillRect(middle, top);
        return;
    }
    // The column spans the whole bar; its rows between the ends fill the middle.
    const double rowsPerPixel = double(kColumnRows) / h;
    // For h 128 and r 4 there are 2 rows per pixel, so 240 rows from row 8 on fill the 120 px
    // middle.
    painter.drawImage(QRectF(middle), gradientColumn(top, bottom),
                      QRectF(0, r * rowsPerPixel, 1, (h - 2 * r) * rowsPerPixel));
}

const QImage& wholeBar(int w, int h, int r, const QColor& top, const QColor& bottom) {
    static std::unordered_map<BarKey, QImage, BarKeyHash> bars;
    const BarKey key{w, h, r, top.rgba(), bottom.rgba()};
    return findOrMake(
        bars, key,
        [&] {
            QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            paintBarPieces(p, 0, 0, w, h, r, top, bottom);
            p.end();
            return img;
        },
        kMaxBarSprites);
}
}  // namespace

void paintRoundedBar(QPainter& painter, const QRectF& rect, double radius, const QColor& top,
                     const QColor& bottom) {
    const int x = int(std::lround(rect.left()));
    // Taken from the rounded edges, not the rounded width, so bars sharing an edge meet without a
    // gap: 10.4 to 20.6 gives x 10 and w 11.
    const int w = int(std::lround(rect.right())) - x;
    const int y0 = int(std::lround(rect.top()));
    const int y1 = int(std::lround(rect.bottom()));
    const int h = y1 - y0;
    // A sliver can round away: 5.1 to 5.4 has no height and is not drawn.
    if (w <= 0 || h <= 0) return;
    const int r = std::min({int(std::lround(radius)), w / 2, h / 2});
    // A bar one pixel wide or high has no room for rounded ends and is filled with the top colour
    // alone.
    if (r < 1) {
        painter.fillRect(QRect(x, y0, w, h), top);
        return;
    }
    if (h <= kMaxWholeBarHeight) {
        painter.drawImage(QPoint(x, y0), wholeBar(w, h, r, top, bottom));
        return;
    }
    paintBarPieces(painter, x, y0, w, h, r, top, bottom);
}

// Any scale or rotation fails the type test, and a shift of 12.5 fails the floor test.
bool paintsWholePixels(const QPainter& painter) {
    const QTransform t = painter.deviceTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) &&
           t.dy() == std::floor(t.dy());
}

namespace {
constexpr double kMaxSpriteDisc = 8;
// The remainders 0 to 7 must fit the 4-bit fields of the disc key, which hold no more than 16
// steps.
constexpr int kDiscSteps = 8;  // sub-pixel places per pixel
constexpr int kDiscRadiusSteps = 16;
constexpr size_t kMaxDiscSprites = 16384;
}  // namespace

void paintDisc(QPainter& painter, QPointF center, double radius, const QColor& color,
               double opacity) {
    // Written as negations so that NaN, for which every such comparison is false, also returns
    // here.
    if (!(radius > 0) || !(opacity > 0)) return;
    // Far-off or non-finite centres would overflow the sprite's place.
    if (radius > kMaxSpriteDisc || !paintsWholePixels(painter) || !(std::abs(center.x()) < 1e6) ||
        !(std::abs(center.y()) < 1e6)) {
        painter.save();
        painter.setPen(Qt::NoPen);
        QColor c = color;
        // This path carries the opacity in the brush's alpha, capped at 1, and leaves the
        // painter's own opacity alone.
        c.setAlphaF(float(std::min(1.0, opacity) * c.alphaF()));
        painter.setBrush(c);
        painter.drawEllipse(center, radius, radius);
        painter.restore();
        return;
    }
    static std::unordered_map<quint64, QImage> discs;
    const int rq = int(std::lround(radius * kDiscRadiusSteps));
    // Splits a coordinate into a whole pixel and eighths: 10.3 gives 82 steps, so 10 and 2.
    // Flooring keeps the remainder positive left of zero: -0.3 gives -1 and 6.
    const auto place = [](double v, int& whole) {
        const int steps = int(std::lround(v * kDiscSteps));
        whole = int(std::floor(double(steps) / kDiscSteps));
        return steps - whole * kDiscSteps;
    };
    int ix = 0, iy = 0;
    const int fx = place(center.x(), ix), fy = place(center.y(), iy);
    const bool antialias = painter.testRenderHint(QPainter::Antialiasing);
    // From the low end: fy in 4 bits, fx in 4, the radius in 16 (at most 128 here), the antialias
    // flag at bit 24 and the colour in the top half.
    const quint64 key = (quint64(color.rgba()) << 32) | (quint64(antialias) << 24) |
                        (quint64(rq) << 8) | (quint64(fx) << 4) | quint64(fy);
    // The radius rounded up, plus one pixel for the sub-pixel shift and soft edge. Radius 2.3
    // gives rq 37 and margin 4: a 9 by 9 image.
    const int margin = (rq + kDiscRadiusSteps - 1) / kDiscRadiusSteps + 1;
    const QImage& disc = findOrMake(
        discs, key,
        [&] {
            QImage img(2 * margin + 1, 2 * margin + 1, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing, antialias);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            const double r = double(rq) / kDiscRadiusSteps;
            p.drawEllipse(
                QPointF(margin + double(fx) / kDiscSteps, margin + double(fy) / kDiscSteps), r, r);
            p.end();
            return img;
        },
        kMaxDiscSprites);
    const double before = painter.opacity();
    painter.setOpacity(before * std::min(1.0, opacity));
    // Pixel `margin` of the image lands on the whole pixel: for x 10.3 and margin 4 the image
    // starts at 6 and the disc's centre falls at 10.25.
    painter.drawImage(QPoint(ix - margin, iy - margin), disc);
    painter.setOpacity(before);
}

// Counts blurred shapes only; bars, gradient columns and discs are in separate maps.
size_t glowSpriteCount() {
    return sprites().size();
}

}  // namespace md
