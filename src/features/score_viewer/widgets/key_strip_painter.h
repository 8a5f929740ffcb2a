// The common look of a keyboard strip, shared by the page keyboard, the
// roll's strip and the practice keyboard: white keys with separators and C
// labels first, black keys over them. Each user supplies its colours, its
// label style and place, and which keys are lit.
#pragma once
#include <QColor>
#include <QPainter>
#include <QRectF>
#include <functional>
#include <optional>

#include "features/score_viewer/data/kb_layout.h"
#include "features/score_viewer/widgets/text_painter_cache.h"

namespace md {

struct KeyStripStyle {
    QColor whiteTop = Qt::white;
    QColor whiteBottom = QColor(0xF0, 0xF0, 0xF0);
    LabelStyle label;
    // The label's top-left corner from the key's rectangle and the label's size.
    std::function<QPointF(const QRectF& key, QSizeF label)> labelPosition;
    // A soft glow around lit black keys (the roll's); none on the page keyboard.
    bool glowLitBlackKeys = false;
    // Draws that glow; when unset, a few widening outlines stand in for it.
    std::function<void(QPainter&, const QRectF& key, const QColor& color)> litBlackKeyGlow;
};

// The colour a key is lit in, or none when it is unlit.
using KeyLighting = std::function<std::optional<QColor>(int midi)>;

// Draws `layout` over `area` (its top edge is the keys' top).
void paintKeyStrip(QPainter& painter, const QRectF& area, const KbLayout& layout,
                   const KeyStripStyle& style, const KeyLighting& lit);

// The pieces paintKeyStrip draws, in its order, for painters that cache
// them: the white keys with separators and labels; then for each black key
// its body, its glow when lit, and the shade along its lower edge.
void paintWhiteKeys(QPainter& painter, const QRectF& area, const KbLayout& layout,
                    const KeyStripStyle& style, const KeyLighting& lit);
void paintBlackKeyBody(QPainter& painter, const QRectF& key, const std::optional<QColor>& color);
void paintBlackKeyGlow(QPainter& painter, const QRectF& key, const KeyStripStyle& style,
                       const QColor& color);
void paintBlackKeyShade(QPainter& painter, const QRectF& key);

}  // namespace md
