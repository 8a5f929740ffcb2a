/*
 * Paints a keyboard by copying prepared pictures instead of filling the keys again. paint() asks
 * stripFor() for the set of pictures matching the size, sub-pixel offset, layout and render hints,
 * then copies white keys in runs and black keys one by one on top. Unlit pictures are made with
 * the set, lit ones on first use by whiteRow() and blackSprite(). Glows and shades of black keys
 * are not cached; they are painted live over the sprites. Old sets and surplus colours are
 * dropped, so memory stays bounded.
 */
#include "features/score_viewer/widgets/cached_key_strip.h"

#include <algorithm>
#include <cmath>

#include "features/score_viewer/widgets/glow_sprites.h"
#include "shared/utils/find_or_make.h"

namespace md {
namespace {
constexpr size_t kMaxStrips = 2;
// More colours than a roll uses; past them the lit pictures start over.
constexpr size_t kMaxLitColors = 8;
}  // namespace

struct CachedKeyStrip::Strip {
    // What the pictures depend on: the area's size and its offset within
    // its first pixel, the keys and the painter's hints.
    double width = 0, height = 0, offsetX = 0, offsetY = 0;
    KbLayout layout;
    int hints = 0;

    QImage unlit;
    // Held by pointer because paint() keeps the address of one row while whiteRow() may append
    // another; growing the vector must not move the images.
    std::vector<std::pair<QRgb, std::unique_ptr<QImage>>> lit;
    // The picture's columns each white key owns: key i spans [edges[i], edges[i + 1]).
    std::vector<int> edges;
    std::vector<int> blackMidi;
    std::vector<QRectF> blackKeys;  // in picture coordinates
    std::vector<Sprite> blackUnlit;
    std::unordered_map<quint64, Sprite> blackLit;

    QRectF area() const { return QRectF(offsetX, offsetY, width, height); }
    QImage blankPicture() const {
        // Rounded up so that a partly covered last pixel has a column: offset 0.25 and width 100
        // need 101.
        QImage image(int(std::ceil(offsetX + width)), int(std::ceil(offsetY + height)),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }
};

CachedKeyStrip::CachedKeyStrip(KeyStripStyle style) : style_(std::move(style)) {}
// Defined here because destroying the strips needs the complete Strip type.
CachedKeyStrip::~CachedKeyStrip() = default;

size_t CachedKeyStrip::pictureCount() const {
    size_t n = 0;
    for (const auto& s : strips_)
        n += 1 + s->lit.size() + s->blackUnlit.size() + s->blackLit.size();
    return n;
}

CachedKeyStrip::Strip& CachedKeyStrip::stripFor(const QRectF& area, const KbLayout& layout,
                                                int hints) {
    // Only the fraction matters to the pictures, so a strip moved by whole pixels, from 10.25 to
    // 37.25, finds the same set again.
    const double offsetX = area.left() - std::floor(area.left());
    const double offsetY = area.top() - std::floor(area.top());
    for (size_t i = 0; i < strips_.size(); ++i) {
        Strip& s = *strips_[i];
        if (s.width == area.width() && s.height == area.height() && s.offsetX == offsetX &&
            s.offsetY == offsetY && s.layout == layout && s.hints == hints) {
            if (i > 0)
                std::rotate(strips_.begin(), strips_.begin() + long(i),
                            strips_.begin() + long(i) + 1);
            return *strips_.front();
        }
    }
    auto s = std::make_unique<Strip>();
    s->width = area.width();
    s->height = area.height();
    s->offsetX = offsetX;
    s->offsetY = offsetY;
    s->layout = layout;
    s->hints = hints;
    s->unlit = s->blankPicture();
    {
        // The inner block ends the painter before the picture is used.
        QPainter p(&s->unlit);
        p.setRenderHints(QPainter::RenderHints(hints));
        paintWhiteKeys(p, s->area(), layout, style_, {});
    }
    const KeyGeometry g{layout, s->width, s->height, s->offsetY};
    const int whites = layout.whiteKeys();
    s->edges.resize(size_t(whites) + 1);
    s->edges[0] = 0;
    for (int i = 1; i < whites; ++i)
        s->edges[size_t(i)] = int(std::lround(offsetX + i * g.whiteWidth()));
    // The last key takes the columns up to the picture's edge, including one that is only partly
    // covered.
    s->edges[size_t(whites)] = s->unlit.width();
    // blackMidi, blackKeys and blackUnlit share one index, so they must be filled in the same
    // order. The geometry carries only the vertical offset; the horizontal one is added to each
    // rectangle.
    for (int o = 0; o < layout.octaves; ++o)
        for (int pc : blackSemitones) {
            const int midi = layout.lowMidi + 12 * o + pc;
            s->blackMidi.push_back(midi);
            s->blackKeys.push_back(g.blackKeyRect(midi).translated(offsetX, 0));
        }
    for (size_t j = 0; j < s->blackKeys.size(); ++j)
        s->blackUnlit.push_back(makeBlackSprite(*s, int(j), std::nullopt));
    strips_.insert(strips_.begin(), std::move(s));
    // The new set is at the front, so the one dropped is the least recently used.
    if (strips_.size() > kMaxStrips) strips_.pop_back();
    return *strips_.front();
}

const QImage& CachedKeyStrip::whiteRow(Strip& s, const std::optional<QColor>& color) {
    if (!color) return s.unlit;
    const QRgb rgba = color->rgba();
    for (const auto& [c, image] : s.lit)
        if (c == rgba) return *image;
    auto image = std::make_unique<QImage>(s.blankPicture());
    {
        QPainter p(image.get());
        p.setRenderHints(QPainter::RenderHints(s.hints));
        const QColor lit = *color;
        // The whole row is painted in the one colour; paint() later copies just the columns of the
        // keys that are lit.
        paintWhiteKeys(p, s.area(), s.layout, style_,
                       [lit](int) -> std::optional<QColor> { return lit; });
    }
    s.lit.emplace_back(rgba, std::move(image));
    return *s.lit.back().second;
}

CachedKeyStrip::Sprite CachedKeyStrip::makeBlackSprite(const Strip& s, int index,
                                                       const std::optional<QColor>& color) const {
    const QRectF key = s.blackKeys[size_t(index)];
    // One spare pixel on each side leaves room for soft edges: a key from 12.3 to 20.1 aligns to
    // 12 to 21 and gets a sprite from 11 to 22.
    const QRect bounds = key.toAlignedRect().adjusted(-1, -1, 1, 1);
    Sprite sprite{bounds.topLeft(), QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied)};
    sprite.image.fill(Qt::transparent);
    QPainter p(&sprite.image);
    p.setRenderHints(QPainter::RenderHints(s.hints));
    p.translate(-bounds.topLeft());
    paintBlackKeyBody(p, key, color);
    return sprite;
}

const CachedKeyStrip::Sprite& CachedKeyStrip::blackSprite(Strip& s, int index,
                                                          const QColor& color) {
    // The index fills the upper 32 bits and the colour the lower 32, so no two pairs share a key.
    const quint64 key = (quint64(index) << 32) | color.rgba();
    return findOrMake(s.blackLit, key, [&] { return makeBlackSprite(s, index, color); });
}

void CachedKeyStrip::paint(QPainter& painter, const QRectF& area, const KbLayout& layout,
                           const KeyLighting& lit) {
    if (!(area.width() > 0) || !(area.height() > 0)) return;
    // Pictures are copied pixel for pixel, which only a whole-pixel shift keeps exact.
    if (!paintsWholePixels(painter)) {
        paintKeyStrip(painter, area, layout, style_, lit);
        return;
    }
    Strip& s = stripFor(area, layout, int(painter.renderHints()));
    // Cleared only here, before the loop below takes pointers into these pictures. One frame may
    // therefore exceed the limit until the next call.
    if (s.lit.size() > kMaxLitColors) s.lit.clear();
    if (s.blackLit.size() > kMaxLitColors * s.blackKeys.size()) s.blackLit.clear();
    // floor() matches the offsets in stripFor() for negative positions too: -3.25 splits into -4
    // and 0.75.
    const QPoint origin(int(std::floor(area.left())), int(std::floor(area.top())));
    const int height = s.unlit.height();

    // White keys in runs of one state, each run copied from its picture.
    const KeyGeometry g{layout, s.width, s.height, 0};
    const int whites = layout.whiteKeys();
    const QImage* run = nullptr;
    int runStart = 0;
    // The extra pass at i == whites has a null row, which flushes the last run. Of 7 keys with
    // only key 2 lit, the copies are keys 0 to 1, key 2 and keys 3 to 6.
    for (int i = 0; i <= whites; ++i) {
        const QImage* row = nullptr;
        if (i < whites) row = &whiteRow(s, lit ? lit(g.whiteKeyMidi(i)) : std::nullopt);
        if (row == run) continue;
        if (run) {
            const int x0 = s.edges[size_t(runStart)], x1 = s.edges[size_t(i)];
            painter.drawImage(QPoint(origin.x() + x0, origin.y()), *run,
                              QRect(x0, 0, x1 - x0, height));
        }
        run = row;
        runStart = i;
    }

    // Black keys in order, so a glow spills over the keys before it only.
    const QPointF shift(origin);
    for (size_t j = 0; j < s.blackKeys.size(); ++j) {
        const std::optional<QColor> color = lit ? lit(s.blackMidi[j]) : std::nullopt;
        const Sprite& sprite = color ? blackSprite(s, int(j), *color) : s.blackUnlit[j];
        painter.drawImage(origin + sprite.at, sprite.image);
        const QRectF key = s.blackKeys[j].translated(shift);
        if (color) paintBlackKeyGlow(painter, key, style_, *color);
        paintBlackKeyShade(painter, key);
    }
}

}  // namespace md
