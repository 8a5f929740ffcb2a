/*
 * Draws a piano strip and turns presses on it into MIDI numbers. setRange and setKeys store new
 * state and ask for a repaint only if something changed; paintEvent then hands that state to the
 * static paintKeys. Painting and _hitTest both take key positions from KeyGeometry and the same
 * layout, which keeps what is seen and what is pressed together. _overlayFor settles a key's fill
 * for both fills and hint outlines.
 */
#include "features/practice/widgets/training_keyboard.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "features/score_viewer/widgets/key_strip_painter.h"

namespace md {

namespace {
const QColor kWrong(0xFF, 0x4D, 0x4D);
const QColor kCorrect(0x05, 0xE7, 0x72);
const QColor kGold(0xF3, 0xC9, 0x69);

// Takes the colour by value, so the shared constants are not changed.
QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}
}  // namespace

TrainingKeyboard::TrainingKeyboard(std::function<void(int)> onKey, QWidget* parent)
    : QWidget(parent), onKey_(std::move(onKey)) {
    setObjectName(QStringLiteral("TrainingKeyboard"));
    setMinimumHeight(40);
}

void TrainingKeyboard::setRange(int lowMidi, int highMidi) {
    const KbLayout next = KbLayout::forRange(lowMidi, highMidi);
    if (next == layout_) return;
    layout_ = next;
    update();
}

void TrainingKeyboard::setKeys(TrainingKeys keys) {
    if (keys == keys_) return;
    keys_ = std::move(keys);
    update();
}

// The order is the priority: a key in both demo and correct is green, and one that is also in
// wrong is red.
std::optional<QColor> TrainingKeyboard::_overlayFor(int midi, const TrainingKeys& keys) {
    if (keys.wrong.count(midi)) return kWrong;
    if (keys.correct.count(midi)) return kCorrect;
    if (keys.demo.count(midi)) return kGold;
    return std::nullopt;
}

std::optional<int> TrainingKeyboard::_hitTest(QPointF tap, QSizeF size, const KbLayout& layout) {
    if (size.width() <= 0 || size.height() <= 0) return std::nullopt;
    const KeyGeometry g{layout, size.width(), size.height(), 0};
    const double w = g.whiteWidth();
    // Black keys are tried first because they lie over the white ones. Below their height the test
    // is skipped, so a press there reaches the white key.
    if (tap.y() <= kBlackKeyHeightRatio * size.height()) {
        for (int o = 0; o < layout.octaves; ++o) {
            for (int pc : blackSemitones) {
                // Offsets count from the layout's lowest note: with lowMidi 48, octave 1 and
                // offset 6 this is 66.
                const int midi = layout.lowMidi + 12 * o + pc;
                if (std::abs(tap.x() - g.centerX(midi)) <= kBlackKeyWidthRatio / 2 * w) return midi;
            }
        }
    }
    // A press on the right edge would land one past the end: with 14 white keys of 50 px, x = 700
    // gives 14, clamped to 13. A negative x becomes 0.
    const int index = std::clamp(int(std::floor(tap.x() / w)), 0, layout.whiteKeys() - 1);
    return g.whiteKeyMidi(index);
}

void TrainingKeyboard::paintKeys(QPainter& p, QSizeF size, const KbLayout& layout,
                                 const TrainingKeys& keys) {
    if (size.width() <= 0 || size.height() <= 0) return;
    const QRectF area(QPointF(0, 0), size);
    p.fillRect(area, QColor(0x0A, 0x14, 0x22));
    KeyStripStyle style;
    style.label = LabelStyle{QStringLiteral("JetBrains Mono"), labelSize(size.height()), 600,
                             QColor(0x1A, 0x20, 0x28, 0x66)};
    style.labelPosition = [h = size.height()](const QRectF& key, QSizeF label) {
        return QPointF(key.left() + 4, h - 4 - label.height());
    };
    // Holds a reference to keys, so it must not outlive this call.
    const KeyLighting lit = [&keys](int midi) { return _overlayFor(midi, keys); };
    // The white keys' hints go between the white keys and the black ones,
    // so a black key lies over the outline of its neighbour.
    paintWhiteKeys(p, area.adjusted(0, 1, 0, 0), layout, style, lit);

    const KeyGeometry g{layout, size.width(), size.height() - 1, 1};
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < layout.whiteKeys(); ++i) {
        const int midi = g.whiteKeyMidi(i);
        if (!keys.hint.count(midi) || _overlayFor(midi, keys)) continue;
        p.setPen(QPen(withAlpha(kGold, 0.9), 3));
        // The 3 px pen reaches 1.5 px to each side, so an inset of 2 keeps the outline within the
        // key.
        p.drawRect(g.whiteKeyRect(i).adjusted(2, 2, -2, -2));
    }
    for (int o = 0; o < layout.octaves; ++o) {
        for (int pc : blackSemitones) {
            const int midi = layout.lowMidi + 12 * o + pc;
            const QRectF key = g.blackKeyRect(midi);
            paintBlackKeyBody(p, key, lit(midi));
            paintBlackKeyShade(p, key);
            // A filled key gets no outline, the same rule as for the white keys above.
            if (keys.hint.count(midi) && !_overlayFor(midi, keys)) {
                QPainterPath outline;
                outline.addRoundedRect(key.adjusted(1.5, 1.5, -1.5, -1.5), kBlackKeyRadius,
                                       kBlackKeyRadius);
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(withAlpha(kGold, 0.9), 2.5));
                p.drawPath(outline);
            }
        }
    }
    // Drawn last, over the pixel row that the white keys' area leaves free.
    p.fillRect(QRectF(0, 0, size.width(), 1), QColor(0x1E, 0x2E, 0x48));
}

void TrainingKeyboard::paintEvent(QPaintEvent*) {
    ++repaints_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintKeys(p, size(), layout_, keys_);
}

// The base class is not called, so the press stays accepted and does not go on to the parent
// widget.
void TrainingKeyboard::mousePressEvent(QMouseEvent* event) {
    if (auto midi = _hitTest(event->position(), size(), layout_); midi && onKey_) onKey_(*midi);
}

}  // namespace md
