// A keyboard strip painted every frame from cached pictures: the row of
// white keys once unlit and once in each colour keys light in (each key is
// copied from the picture of its state), and every black key's body as a
// sprite per colour. Draws what paintKeyStrip draws with the same style at a
// fraction of the cost of its gradient and path fills. One style per object;
// UI thread only.
#pragma once
#include <QImage>
#include <QPoint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "features/score_viewer/widgets/key_strip_painter.h"

namespace md {

class CachedKeyStrip {
public:
    explicit CachedKeyStrip(KeyStripStyle style);
    ~CachedKeyStrip();

    // As paintKeyStrip. Painters that scale or rotate are drawn to directly.
    void paint(QPainter& painter, const QRectF& area, const KbLayout& layout,
               const KeyLighting& lit);

    // Pictures and sprites held (for tests and benchmarks).
    size_t pictureCount() const;

private:
    struct Strip;
    Strip& stripFor(const QRectF& area, const KbLayout& layout, int hints);
    const QImage& whiteRow(Strip& strip, const std::optional<QColor>& color);
    struct Sprite {
        QPoint at;
        QImage image;
    };
    const Sprite& blackSprite(Strip& strip, int index, const QColor& color);
    Sprite makeBlackSprite(const Strip& strip, int index, const std::optional<QColor>& color) const;

    KeyStripStyle style_;
    // Most recently used first; a roll on screen and a video being made
    // can each keep theirs.
    std::vector<std::unique_ptr<Strip>> strips_;
};

}  // namespace md
