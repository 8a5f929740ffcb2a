/*
 * Paints the controls and keys of the stage piano straight from the values passed in: a rectangle,
 * a state such as on or pressed, and for moving parts a position. Nothing is remembered between
 * calls, so animation and input belong to the caller, who repaints with new values. Offsets inside
 * the rectangles are mostly fixed pixel counts, so a control does not scale with its rectangle and
 * needs one of matching size. The switches are assembled from the shared lamp and slot helpers,
 * and painter changes made here are kept local by save and restore.
 */
#include "features/piano_mode/widgets/stage_controls.h"

#include <QLinearGradient>
#include <QPainterPath>

#include "core/theme/app_fonts.h"
#include "features/piano_mode/data/stage_controls_math.h"
#include "features/piano_mode/widgets/stage_painters.h"

namespace md {
namespace {
const QColor kInk(0x1E, 0x1A, 0x16);
// The same ink at alpha 120 of 255, so it takes on some of whatever panel colour lies beneath.
const QColor kDimInk(0x1E, 0x1A, 0x16, 120);
QColor amber() {
    // fromRgba() keeps the alpha byte of the constant, which the plain QColor constructor would
    // drop.
    return QColor::fromRgba(kStageAmber);
}

// The spacing is an absolute 0.6 px between letters, so it weighs relatively more the smaller the
// font is.
QFont smallFont(double px, QFont::Weight w = QFont::DemiBold) {
    QFont f = AppFonts::font(AppFonts::mono, px, w);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return f;
}

// An unlit lamp ignores the colour and shows a fixed dark brown.
void paintLed(QPainter& p, QPointF centre, double diameter, bool lit, QColor colour) {
    p.save();
    p.setPen(Qt::NoPen);
    if (lit) {
        QColor glow = colour;
        glow.setAlpha(90);
        p.setBrush(glow);
        // drawEllipse() takes radii, so passing the diameter makes the halo twice as wide as the
        // lamp: 8 px around a 4 px one. It goes first so that the solid lamp covers its middle.
        p.drawEllipse(centre, diameter, diameter);
    }
    p.setBrush(lit ? colour : QColor(0x3A, 0x30, 0x28));
    p.drawEllipse(centre, diameter / 2, diameter / 2);
    p.restore();
}

// Leaves its pen and brush set on the painter, so callers wrap it in save() and restore().
void paintSlot(QPainter& p, const QRectF& slot, double paddleH, double lever, bool lit) {
    p.setPen(QPen(QColor(0, 0, 0, 140), 1));
    p.setBrush(QColor(0x14, 0x11, 0x0F));
    p.drawRoundedRect(slot, 3, 3);
    // The paddle keeps 2 px clear at both ends; lever 0 puts it at the top and 1 at the bottom. A
    // 26 px slot with a 10 px paddle has 12 px of travel, so lever 0.5 places the paddle 8 px
    // below the slot's top. The value is not clamped, and one outside 0 to 1 would push the paddle
    // past that margin.
    const double travel = slot.height() - paddleH - 4;
    const QRectF paddle(slot.left() + 2, slot.top() + 2 + travel * lever, slot.width() - 4,
                        paddleH);
    QLinearGradient g(paddle.topLeft(), paddle.bottomLeft());
    g.setColorAt(0, lit ? QColor(0xFF, 0xF1, 0xC8) : QColor(0xE8, 0xE2, 0xD6));
    g.setColorAt(1, lit ? amber() : QColor(0x9C, 0x94, 0x88));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(paddle, 2, 2);
}
}  // namespace

// Lamp, slot and label end 49 px below the top, and the label may overhang by 8 px on each side.
// The lamp follows on while the paddle follows lever, so the light can switch at once as the
// paddle is still moving.
void paintToggleSwitch(QPainter& p, const QRectF& r, const QString& label, bool on, double lever) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintLed(p, QPointF(r.center().x(), r.top() + 3), 4, on, amber());
    paintSlot(p, QRectF(r.center().x() - 7, r.top() + 8, 14, 26), 10, lever, on);
    p.setPen(kInk);
    p.setFont(smallFont(8));
    p.drawText(QRectF(r.left() - 8, r.top() + 37, r.width() + 16, 12), Qt::AlignCenter, label);
    p.restore();
}

// Like the toggle but larger: the slot covers 9 to 45 px, the label 47 to 57 and the second label
// 57 to 66, so the rectangle needs about 66 px of height.
void paintVoiceSwitch(QPainter& p, const QRectF& r, const StageVoice& voice, bool selected,
                      double lever) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintLed(p, QPointF(r.center().x(), r.top() + 3.5), 5, selected, amber());
    paintSlot(p, QRectF(r.center().x() - 15, r.top() + 9, 30, 36), 17, lever, selected);
    p.setFont(smallFont(8.5, QFont::Bold));
    p.setPen(selected ? QColor(0x12, 0x0E, 0x0A) : kDimInk);
    // fromLatin1() turns each byte into one character, so voice labels have to stay within
    // Latin-1; UTF-8 text beyond ASCII would come out garbled.
    p.drawText(QRectF(r.left() - 6, r.top() + 47, r.width() + 12, 10), Qt::AlignCenter,
               QString::fromLatin1(voice.label));
    p.setFont(smallFont(7, QFont::Normal));
    p.setPen(kDimInk);
    p.drawText(QRectF(r.left() - 6, r.top() + 57, r.width() + 12, 9), Qt::AlignCenter,
               QString::fromLatin1(voice.subLabel));
    p.restore();
}

// The caption and voice name hang from the top while the tempo row stands on the bottom. They stay
// apart as long as the rectangle is at least 57 px high: 10 px of padding, 35 for the upper two
// lines and 12 for the last.
void paintLcdReadout(QPainter& p, const QRectF& r, const StageVoice& voice, int tempo,
                     int transpose) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 160), 1));
    p.setBrush(QColor(0x0B, 0x0D, 0x0C));
    p.drawRoundedRect(r, 5, 5);
    const QRectF in = r.adjusted(8, 5, -8, -5);
    p.setFont(smallFont(7.5));
    p.setPen(QColor(0xF3, 0xC9, 0x69, 150));
    p.drawText(QRectF(in.left(), in.top(), in.width(), 10), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("VOICE"));
    p.setFont(AppFonts::font(AppFonts::mono, 17, QFont::Bold));
    p.setPen(amber());
    p.drawText(QRectF(in.left(), in.top() + 11, in.width(), 24), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromLatin1(voice.label));
    p.setFont(smallFont(8));
    p.setPen(QColor(0xF3, 0xC9, 0x69, 190));
    // Tempo and transposition share this one box, aligned to opposite sides; nothing but its width
    // keeps them from meeting.
    const QRectF bottom(in.left(), in.bottom() - 12, in.width(), 12);
    p.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%1 BPM").arg(tempo));
    p.drawText(bottom, Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("TR ") + transpositionText(transpose));
    p.restore();
}

void paintVuMeter(QPainter& p, const QRectF& r, double level) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x10, 0x0E, 0x0C));
    p.drawRoundedRect(r, 3, 3);
    const int lit = meterLitSegments(level);
    // Spreads nine 3.5 px segments between 3 px margins, with the rest split over the eight gaps.
    // A width of 69.5 leaves 32, so 4 px each; below 37.5 the gaps turn negative and the segments
    // overlap.
    const double gap = (r.width() - 6 - 9 * 3.5) / 8;
    for (int i = 0; i < 9; ++i) {
        // The colour depends on the position, not the level: segments 0 to 4 are blue, 5 and 6
        // amber, 7 and 8 red. With six lit, five blue ones and the first amber one glow.
        const QColor on = i <= 4   ? QColor(0x7B, 0xD8, 0xF0)
                          : i <= 6 ? QColor(0xF3, 0xC9, 0x69)
                                   : QColor(0xFF, 0x50, 0x40);
        QColor c = on;
        // Unlit segments keep their hue at a low alpha, so the scale remains readable at silence.
        if (i >= lit) c.setAlpha(38);
        const QRectF seg(r.left() + 3 + i * (3.5 + gap), r.center().y() - 4.5, 3.5, 9);
        if (i < lit) {
            QColor glow = on;
            glow.setAlpha(70);
            p.setBrush(glow);
            p.drawRoundedRect(seg.adjusted(-1, -1, 1, 1), 1.5, 1.5);
        }
        p.setBrush(c);
        p.drawRoundedRect(seg, 1, 1);
    }
    p.restore();
}

void paintMidiInPlate(QPainter& p, const QRectF& r, int devices) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0xE4, 0xE0, 0xD8));
    g.setColorAt(1, QColor(0xA8, 0xA2, 0x98));
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 4, 4);
    // Centred 13 px down, level with the middle of the title box. The lit halo reaches 16 px from
    // the left edge, which is why the title starts at 19.
    paintLed(p, QPointF(r.left() + 10, r.top() + 13), 6, devices > 0, QColor(0x05, 0xE7, 0x72));
    p.setPen(kInk);
    p.setFont(smallFont(10, QFont::Bold));
    p.drawText(QRectF(r.left() + 19, r.top() + 5, r.width() - 22, 16),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("MIDI IN"));
    p.setFont(smallFont(7.5));
    p.setPen(QColor(0x3A, 0x34, 0x2E));
    p.drawText(QRectF(r.left() + 6, r.top() + 22, r.width() - 10, 13),
               Qt::AlignLeft | Qt::AlignVCenter, midiInPlateText(devices));
    p.restore();
}

// The discs have fixed radii around the centre, so the rectangle only sets the position and the
// span of the ring's gradient. It should measure at least 42 px each way to contain the outer
// disc.
void paintPowerButton(QPainter& p, const QRectF& r, bool on) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = r.center();
    QLinearGradient ring(r.topLeft(), r.bottomRight());
    ring.setColorAt(0, QColor(0xF2, 0xEF, 0xE8));
    ring.setColorAt(1, QColor(0x6E, 0x68, 0x60));
    p.setPen(QPen(QColor(0, 0, 0, 110), 1));
    p.setBrush(ring);
    p.drawEllipse(c, 21, 21);
    if (on) {
        p.setPen(Qt::NoPen);
        // A translucent disc, 3 px wider all round than the solid one painted over it, gives the
        // lit button its glow.
        p.setBrush(QColor(0xFF, 0x50, 0x40, 80));
        p.drawEllipse(c, 17, 17);
        p.setBrush(QColor(0xFF, 0x50, 0x40));
        p.drawEllipse(c, 14, 14);
        p.setBrush(QColor(255, 255, 255, 230));
        // The two bars span -4 to -1.4 and 1.4 to 4 around the centre, so both offsets must change
        // together to stay symmetrical.
        p.drawRect(QRectF(c.x() - 4, c.y() - 5, 2.6, 10));
        p.drawRect(QRectF(c.x() + 1.4, c.y() - 5, 2.6, 10));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x22, 0x1E, 0x1A));
        p.drawEllipse(c, 14, 14);
        QPen pen(QColor(0xB0, 0xA8, 0x9C), 1.8);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(c.x() - 6, c.y() - 6, 12, 12), 120 * 16, -240 * 16);
        p.drawLine(QPointF(c.x(), c.y() - 8), QPointF(c.x(), c.y() - 1));
    }
    p.restore();
}

void paintExitButton(QPainter& p, const QRectF& r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.setBrush(QColor(0x1A, 0x17, 0x14));
    p.drawRoundedRect(r, 4, 4);
    p.setPen(QColor(0xEE, 0xE8, 0xDC));
    p.setFont(smallFont(9, QFont::Bold));
    p.drawText(r, Qt::AlignCenter, QStringLiteral("‹ EXIT"));
    p.restore();
}

// The label box starts 38 px below the top and is 4 px wider than the rectangle on each side,
// leaving longer names room while still centred.
void paintKnobControl(QPainter& p, const QRectF& r, const QString& label, double fraction) {
    paintKnob(p, QPointF(r.center().x() - 18, r.top()), fraction);
    p.save();
    p.setPen(kInk);
    p.setFont(smallFont(8));
    p.drawText(QRectF(r.left() - 4, r.top() + 38, r.width() + 8, 11), Qt::AlignCenter, label);
    p.restore();
}

// The label is drawn 3 to 13 px below the slot, outside the rectangle passed in, so the caller has
// to leave that strip free.
void paintPitchWheel(QPainter& p, const QRectF& slot, const QString& label, double value,
                     bool springBack) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 200), 1));
    p.setBrush(QColor(0x0C, 0x0A, 0x09));
    p.drawRoundedRect(slot, 4, 4);
    // wheelRidgeTop() turns the value into a distance from the slot's top, so the mapping lives
    // there and this function only places a 20 px high wheel.
    const QRectF wheel(slot.left() + 1.5, slot.top() + wheelRidgeTop(value), slot.width() - 3, 20);
    QLinearGradient g(wheel.topLeft(), wheel.bottomLeft());
    g.setColorAt(0, QColor(0x5A, 0x54, 0x4E));
    g.setColorAt(0.5, QColor(0x2E, 0x2A, 0x26));
    g.setColorAt(1, QColor(0x16, 0x14, 0x12));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(wheel, 3, 3);
    p.setPen(QPen(QColor(0, 0, 0, 160), 1));
    // Stops short of the lower edge. With the wheel's top at 34 the grooves fall at 37, 40, 43, 46
    // and 49; 52 is not below 54 - 2.
    for (double y = wheel.top() + 3; y < wheel.bottom() - 2; y += 3)
        p.drawLine(QPointF(wheel.left() + 2, y), QPointF(wheel.right() - 2, y));
    // The mark sits at a fixed 44 px whatever the value, and is painted after the wheel so that it
    // stays visible across it.
    if (springBack) {
        p.setPen(QPen(amber(), 1));
        p.drawLine(QPointF(slot.left() + 1, slot.top() + 44),
                   QPointF(slot.right() - 1, slot.top() + 44));
    }
    p.setPen(QColor(0xCF, 0xC6, 0xB6));
    p.setFont(smallFont(7));
    p.drawText(QRectF(slot.left() - 10, slot.bottom() + 3, slot.width() + 20, 10), Qt::AlignCenter,
               label);
    p.restore();
}

void paintWhiteKey(QPainter& p, const QRectF& r, bool pressed, const QString& label,
                   bool separator) {
    p.save();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    if (pressed) {
        g.setColorAt(0, amber());
        g.setColorAt(0.35, QColor(0xF6, 0xE3, 0xB4));
        g.setColorAt(1, QColor(0xEC, 0xE4, 0xD2));
    } else {
        g.setColorAt(0, QColor(0xF8, 0xF3, 0xE6));
        g.setColorAt(1, QColor(0xE6, 0xDE, 0xCC));
    }
    // Filled before this function turns antialiasing on, which is needed only for the round dot
    // further down.
    p.fillRect(r, g);
    // Lies inside the key's right edge, so it takes no room from the neighbour and is not covered
    // when that key is painted next.
    if (separator) p.fillRect(QRectF(r.right() - 1, r.top(), 1, r.height()), QColor(0, 0, 0, 60));
    if (pressed) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(amber());
        // The dot ends 19.5 px above the bottom edge and the label box begins at 16, so a pressed
        // key can show both.
        p.drawEllipse(QPointF(r.center().x(), r.bottom() - 22), 2.5, 2.5);
    }
    if (!label.isEmpty()) {
        p.setPen(QColor(0x5C, 0x54, 0x48));
        // Narrow keys shrink the label: 20 px wide gives 6.4 px text, while anything over about 28
        // px stays at 9.
        p.setFont(smallFont(std::min(9.0, r.width() * 0.32)));
        p.drawText(QRectF(r.left(), r.bottom() - 16, r.width(), 14), Qt::AlignCenter, label);
    }
    p.restore();
}

// Fills only its own shape, so the white keys it overlaps have to be painted first.
void paintBlackKey(QPainter& p, const QRectF& r, bool pressed) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Traced by hand because only the two front corners are rounded, by 3 px; drawRoundedRect()
    // would round the back ones too.
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    path.lineTo(r.right(), r.bottom() - 3);
    path.quadTo(r.right(), r.bottom(), r.right() - 3, r.bottom());
    path.lineTo(r.left() + 3, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - 3);
    path.closeSubpath();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    if (pressed) {
        g.setColorAt(0, amber());
        g.setColorAt(0.4, QColor(0x6A, 0x52, 0x2A));
        g.setColorAt(1, QColor(0x1C, 0x18, 0x14));
    } else {
        g.setColorAt(0, QColor(0x0E, 0x0C, 0x0B));
        g.setColorAt(0.85, QColor(0x2A, 0x26, 0x22));
        g.setColorAt(1, QColor(0x14, 0x12, 0x10));
    }
    p.fillPath(path, g);
    p.restore();
}

// Moves the origin to the centre before turning, so the text rotates in place. Clockwise text
// reads downwards, the other way upwards.
void paintTurnedText(QPainter& p, const QRectF& r, const QString& text, bool clockwise) {
    p.save();
    p.translate(r.center());
    p.rotate(clockwise ? 90 : 270);
    p.setPen(kDimInk);
    p.setFont(smallFont(7.5, QFont::Bold));
    // Width and height are swapped because the axes are turned: for a 12 by 80 rectangle the box
    // is 80 by 12 around the origin, which covers the original area once rotated.
    p.drawText(QRectF(-r.height() / 2, -r.width() / 2, r.height(), r.width()), Qt::AlignCenter,
               text);
    p.restore();
}

// Draws only the two sides, and the title straddles the top edge, 5 px above and below it. An
// empty title leaves just the lines.
void paintGroupFrame(QPainter& p, const QRectF& r, const QString& title) {
    p.save();
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    // The half pixel centres a 1 px pen on a single pixel column when the rectangle has whole
    // coordinates; on the edge itself an antialiased line would blur over two.
    p.drawLine(QPointF(r.left() + 0.5, r.top() + 4), QPointF(r.left() + 0.5, r.bottom() - 4));
    p.drawLine(QPointF(r.right() - 0.5, r.top() + 4), QPointF(r.right() - 0.5, r.bottom() - 4));
    if (!title.isEmpty()) {
        p.setPen(kDimInk);
        p.setFont(smallFont(7, QFont::Bold));
        p.drawText(QRectF(r.left(), r.top() - 5, r.width(), 10), Qt::AlignCenter, title);
    }
    p.restore();
}

}  // namespace md
