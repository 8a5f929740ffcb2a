/*
 * Paints a piano keyboard in layers: the white keys with their separators and labels, then the
 * black keys on top. KeyGeometry supplies the key rectangles, and the lighting callback is asked
 * once per key for a colour, with none meaning unlit. paintKeyStrip runs the whole sequence, while
 * the smaller functions draw single layers so that callers can cache them. The black key functions
 * expect a rectangle already in the painter's coordinates.
 */
#include "features/score_viewer/widgets/key_strip_painter.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace md {
namespace {
QLinearGradient vertical(const QRectF& r, const QColor& top, const QColor& bottom) {
    // The gradient's end points are in painter coordinates, not relative to the shape, so a new
    // one is needed for each rectangle.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}
QColor faded(QColor c, double opacity) {
    // Scales the alpha the colour already has instead of replacing it: 0.5 faded by 0.85 becomes
    // 0.425.
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}
}  // namespace

void paintWhiteKeys(QPainter& p, const QRectF& area, const KbLayout& layout,
                    const KeyStripStyle& style, const KeyLighting& lit) {
    if (area.width() <= 0 || area.height() <= 0) return;
    p.save();
    // Just the horizontal offset is translated, because the geometry receives area.top() itself.
    // Translating vertically as well would count the top twice.
    p.translate(area.left(), 0);
    const KeyGeometry g{layout, area.width(), area.height(), area.top()};
    const int whites = layout.whiteKeys();
    const double w = g.whiteWidth();

    p.setPen(Qt::NoPen);
    for (int i = 0; i < whites; ++i) {
        const QRectF key = g.whiteKeyRect(i);
        // An empty callback is allowed and leaves the whole strip unlit; calling an empty
        // std::function would throw.
        const std::optional<QColor> color = lit ? lit(g.whiteKeyMidi(i)) : std::nullopt;
        if (color) {
            p.fillRect(key, vertical(key, *color, faded(*color, 0.85)));
            p.fillRect(QRectF(key.left(), key.top(), key.width(), 2.5), QColor(255, 255, 255, 230));
        } else {
            p.fillRect(key, vertical(key, style.whiteTop, style.whiteBottom));
        }
        // Separators belong between keys, so the last one gets none. The line is centred on the
        // border: with keys 20 wide, the first runs from 19.5 to 20.5. It is a little darker
        // beside a lit key.
        if (i + 1 < whites) {
            const QRectF separator((i + 1) * w - 0.5, key.top(), 1, key.height());
            p.fillRect(separator, QColor(0, 0, 0, color ? 38 : 26));
        }
        const QString label = octaveLabel(layout, i);
        if (!label.isEmpty()) {
            const TextPainter& text = TextPainterCache::get(label, style.label);
            // Without a position callback the label sits 3 pixels in from the key's top-left
            // corner.
            const QPointF at = style.labelPosition ? style.labelPosition(key, text.size())
                                                   : QPointF(key.left() + 3, key.top());
            text.paint(p, at);
        }
    }
    p.restore();
}

void paintBlackKeyBody(QPainter& p, const QRectF& key, const std::optional<QColor>& color) {
    QPainterPath shape;
    shape.addRoundedRect(key, kBlackKeyRadius, kBlackKeyRadius);
    if (color) {
        p.fillPath(shape, vertical(key, *color, faded(*color, 0.85)));
    } else {
        p.fillPath(shape, vertical(key, QColor(0x1B, 0x1F, 0x27), QColor(0x0A, 0x0C, 0x12)));
        QPainterPath highlight;
        highlight.addRoundedRect(QRectF(key.left() + 1, key.top() + 1, key.width() - 2, 2), 1.5,
                                 1.5);
        p.fillPath(highlight, QColor(255, 255, 255, 20));
    }
}

void paintBlackKeyGlow(QPainter& p, const QRectF& key, const KeyStripStyle& style,
                       const QColor& color) {
    if (!style.glowLitBlackKeys) return;
    // A callback in the style takes over the glow completely, so the outlines below are skipped.
    if (style.litBlackKeyGlow) {
        style.litBlackKeyGlow(p, key, color);
        return;
    }
    // A few widening translucent outlines stand in for a blur.
    for (int step = 1; step <= 3; ++step) {
        QPainterPath halo;
        // The outlines grow by 1.6, 3.2 and 4.8 with opacities of 0.225, 0.1125 and 0.075. They
        // overlap, so the glow is strongest near the key and thins outwards. They are filled
        // shapes and so tint the key's body too.
        const double grow = step * 1.6;
        halo.addRoundedRect(key.adjusted(-grow, -grow, grow, grow), kBlackKeyRadius + grow,
                            kBlackKeyRadius + grow);
        p.fillPath(halo, faded(color, 0.45 / (step * 2.0)));
    }
}

void paintBlackKeyShade(QPainter& p, const QRectF& key) {
    p.fillRect(QRectF(key.left(), key.bottom() - 2, key.width(), 2), QColor(0, 0, 0, 140));
}

void paintKeyStrip(QPainter& p, const QRectF& area, const KbLayout& layout,
                   const KeyStripStyle& style, const KeyLighting& lit) {
    if (area.width() <= 0 || area.height() <= 0) return;
    // Must come before the loop, since the black keys overlap the white ones. It restores the
    // painter, which is why the translation is applied again below.
    paintWhiteKeys(p, area, layout, style, lit);
    p.save();
    p.translate(area.left(), 0);
    const KeyGeometry g{layout, area.width(), area.height(), area.top()};
    for (int o = 0; o < layout.octaves; ++o) {
        for (int pc : blackSemitones) {
            // Semitones count from lowMidi: with lowMidi 36, octave 1 and semitone 1, the key is
            // 36 + 12 + 1 = 49.
            const int midi = layout.lowMidi + 12 * o + pc;
            const QRectF key = g.blackKeyRect(midi);
            const std::optional<QColor> color = lit ? lit(midi) : std::nullopt;
            paintBlackKeyBody(p, key, color);
            if (color) paintBlackKeyGlow(p, key, style, *color);
            // Drawn after the glow, which would otherwise cover the dark lower edge with its tint.
            paintBlackKeyShade(p, key);
        }
    }
    p.restore();
}

}  // namespace md
