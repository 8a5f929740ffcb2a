/*
 * Joins the layout, the piano state and the painters into one widget. Mouse and touch events
 * become pointerDown, pointerMove and pointerUp calls, which map the window point to laid-out
 * coordinates, find the control under it and act on piano_. piano_ answers through onChanged,
 * which repaints either the keys of the changed notes or the whole screen. Painting reads layout_,
 * keyboard_ and piano_ afresh, so relayout must have run for the current size before a point is
 * tested or a key is drawn.
 */
#include "features/piano_mode/screens/piano_mode_screen.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QTouchEvent>
#include <QVariantAnimation>

#include "core/analytics.h"
#include "core/theme/app_fonts.h"
#include "features/piano_mode/data/stage_voices.h"
#include "features/piano_mode/widgets/midi_picker_sheet.h"
#include "features/piano_mode/widgets/stage_controls.h"
#include "features/piano_mode/widgets/stage_painters.h"
#include "features/playback/midi_input/midi_input_service.h"
#include "features/playback/midi_service.h"
#include "routing/app_router.h"

namespace md {
namespace {
constexpr int kMousePointer = -1;
constexpr double kDragSlop = 4;
const QColor kBackdrop(0x07, 0x07, 0x08);
const QColor kNearBlack(0x0D, 0x0C, 0x0B);

// Slots in levers_: 0 for vibrato, 1 for sustain and 2 to 9 for the voices, so voice 3 is slot 5.
// Controls without a lever give -1. syncLevers uses the same numbering.
int leverIndex(const StageHit& h) {
    if (h.target == StageTarget::vibrato) return 0;
    if (h.target == StageTarget::sustain) return 1;
    if (h.target == StageTarget::voice) return 2 + h.index;
    return -1;
}
}  // namespace

PianoModeScreen::PianoModeScreen(MidiService& midi, MidiInputService& input,
                                 std::function<void()> onExit, QWidget* parent,
                                 VuMeter::RandomSource random)
    : QWidget(parent)
    , midi_(midi)
    , input_(input)
    , onExit_(std::move(onExit))
    , piano_(midi)
    , meter_(std::move(random)) {
    setObjectName(QStringLiteral("PianoModeScreen"));
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Qt no longer clears the background with this set, so paintEvent has to cover the entire
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    session_.start();
    Analytics::instance().practiceSessionStarted();
    Analytics::instance().pianoModeEntered();
    // Landscape and immersive requests have no effect on a desktop window.
    orientationLocked_ = true;
    piano_.onChanged = [this](const QSet<int>& notes) { onChanged(notes); };
    // The meter's rectangle is in panel coordinates, so it passes through the panel's scale and
    // then the turn to reach window pixels. The margin of 2 covers edges that rounding or
    // smoothing would leave behind.
    meter_.onRedraw = [this] {
        update(layout_.toWindow.mapRect(layout_.panelTransform.mapRect(layout_.meter))
                   .toAlignedRect()
                   .adjusted(-2, -2, 2, 2));
    };
    syncLevers();
    QPointer<PianoModeScreen> self(this);
    // Runs from the event loop, after construction; with this as its context the call is dropped
    // if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] { piano_.applyVoice(); });
    subscriptions_ << connect(&input_, &MidiInputService::events, this,
                              [this](const MidiInputEvent& e) { piano_.handleMidiIn(e); });
    subscriptions_ << connect(&input_, &MidiInputService::setupChanged, this, [this] { update(); });
    // The guard holds a QPointer, which turns null when the widget dies, so a late call does
    // nothing.
    AppRouter::instance().addPopGuard(this, [self] {
        if (self) self->handleExit();
    });
    fireAndForget(input_.start(), "MidiInput");
    relayout();
    meter_.setActive(piano_.powerOn());
}

PianoModeScreen::~PianoModeScreen() {
    // QObject would cut these connections itself, but only after this class's members are
    // destroyed. Cutting them first keeps a MIDI event from reaching a piano_ that no longer
    // exists.
    for (const auto& c : subscriptions_) disconnect(c);
    meter_.setShown(false);
    // Keys or the pedal may still hold notes, and nothing would release them once the screen is
    // gone.
    midi_.stopAll();
    Analytics::instance().practiceSessionEnded(static_cast<int>(session_.elapsed() / 1000));
}

void PianoModeScreen::handleExit() {
    if (onExit_) onExit_();
}

// ---- layout ---------------------------------------------------------------

void PianoModeScreen::resizeEvent(QResizeEvent*) {
    relayout();
}

void PianoModeScreen::relayout() {
    layout_ = layoutStageScreen(QSizeF(size()));
    // Needs the keys rectangle worked out just above. The octave count then goes to piano_,
    // because it turns key ids into notes and must count the same octaves as the keyboard on show.
    keyboard_ = layoutStageKeyboard(layout_.keys.width(), layout_.keys.height());
    piano_.setOctaves(keyboard_.octaves);
}

QPointF PianoModeScreen::toLaidOut(QPointF windowPos) const {
    // In a turned window 390 wide, the window point (380, 100) comes back as laid-out (100, 10).
    return layout_.toWindow.inverted().map(windowPos);
}

// Keyboard rectangles start at the keys' own corner, so they are shifted into laid-out
// coordinates; an unknown id gives an empty rectangle.
QRectF PianoModeScreen::keyRect(const QString& keyId) const {
    const StageKey* k = keyboard_.key(keyId);
    return k ? k->rect.translated(layout_.keys.topLeft()) : QRectF();
}

// Returns a window point, unlike keyRect. For a white key it lies 80% of the way down: on a key
// 150 high, 120 below its top.
QPointF PianoModeScreen::keyCentre(const QString& keyId) const {
    const StageKey* k = keyboard_.key(keyId);
    if (!k) return {};
    QRectF r = keyRect(keyId);
    // White keys are hit below the black ones.
    const QPointF c =
        k->black ? r.center() : QPointF(r.center().x(), r.bottom() - r.height() * 0.2);
    return layout_.toWindow.map(c);
}

QPointF PianoModeScreen::controlCentre(const StageHit& hit) const {
    return layout_.toWindow.map(layout_.rectOf(hit).center());
}

// ---- state changes ----------------------------------------------------------

void PianoModeScreen::onChanged(const QSet<int>& notes) {
    if (notes.isEmpty()) {
        syncLevers();
        meter_.setActive(piano_.powerOn());
        update();
        return;
    }
    // Only the keys that play a changed note repaint.
    QRectF dirty;
    // Keys are compared by the note they play at the current TRANS, so a MIDI note beyond the
    // keyboard's range leaves dirty empty and repaints nothing. The areas join into one rectangle:
    // two keys far apart also repaint what lies between them.
    for (const auto* list : {&keyboard_.whites, &keyboard_.blacks})
        for (const StageKey& k : *list)
            if (notes.contains(piano_.midiForKey(k.id)))
                dirty |= layout_.toWindow.mapRect(k.rect.translated(layout_.keys.topLeft()));
    if (!dirty.isEmpty()) update(dirty.toAlignedRect().adjusted(-1, -1, 1, 1));
}

void PianoModeScreen::syncLevers() {
    for (int i = 0; i < 2 + int(kStageVoices.size()); ++i) {
        // At most one voice is on, the picked one. A lever rests at 0 when on and at 1 when off.
        const bool on = i == 0   ? piano_.vibrato()
                        : i == 1 ? piano_.sustain()
                                 : piano_.voiceIndex() == i - 2;
        const double target = on ? 0.0 : 1.0;
        Lever& l = levers_[i];
        if (!l.anim) {
            // The first pass, made from the constructor, puts the lever straight at its place, so
            // the screen opens without movement.
            l.pos = l.target = target;
            l.anim = new QVariantAnimation(this);
            l.anim->setDuration(180);
            QEasingCurve curve(QEasingCurve::OutBack);
            // OutBack runs past its end value before settling, so pos can briefly leave the range
            // 0 to 1.
            curve.setOvershoot(0.9);
            l.anim->setEasingCurve(curve);
            connect(l.anim, &QVariantAnimation::valueChanged, this, [this, i](const QVariant& v) {
                levers_[i].pos = v.toDouble();
                update();
            });
            continue;
        }
        // This runs on each panel change, such as every step of a knob drag; without this test
        // those calls would keep restarting a lever that is on its way.
        if (l.target == target) continue;
        l.target = target;
        l.anim->stop();
        // Starting from the present position lets a lever that is reversed halfway turn back from
        // there instead of jumping to an end.
        l.anim->setStartValue(l.pos);
        l.anim->setEndValue(target);
        l.anim->start();
    }
}

double PianoModeScreen::lever(const StageHit& hit) const {
    const auto it = levers_.find(leverIndex(hit));
    return it == levers_.end() ? 1.0 : it->second.pos;
}

// ---- pointers ---------------------------------------------------------------

void PianoModeScreen::keyboardMove(Pointer& ptr, QPointF laidOut) {
    const QString key = keyboard_.keyAt(laidOut - layout_.keys.topLeft());
    if (key == ptr.key) return;
    // Sliding from one key to the next releases the old note before the new one starts. The old id
    // is copied because ptr.key is overwritten first; an empty id on either side means no key, so
    // that half is skipped.
    const QString held = ptr.key;
    ptr.key = key;
    if (!held.isEmpty()) piano_.keyUp(held);
    if (!key.isEmpty()) piano_.keyDown(key);
}

void PianoModeScreen::pointerDown(int pointer, QPointF windowPos) {
    const QPointF p = toLaidOut(windowPos);
    Pointer ptr;
    ptr.hit = layout_.hitAt(p);
    ptr.last = p;
    switch (ptr.hit.target) {
        case StageTarget::none:
            return;
        case StageTarget::keys:
            // Stored before the key goes down, since keyboardMove writes the key id into this
            // entry and pointerUp later reads it to release the note.
            pointers_[pointer] = ptr;
            keyboardMove(pointers_[pointer], p);
            if (pointers_[pointer].key.isEmpty()) pointers_.erase(pointer);
            return;
        case StageTarget::pitchWheel:
            // A wheel reacts to the press itself and stays tracked for dragging. Knobs, switches
            // and buttons wait for movement or release.
            piano_.setPitchWheel(wheelTap(piano_.pitchWheel(), true));
            break;
        case StageTarget::modWheel:
            piano_.setModWheel(wheelTap(piano_.modWheel(), false));
            break;
        default:
            break;
    }
    pointers_[pointer] = ptr;
}

void PianoModeScreen::pointerMove(int pointer, QPointF windowPos) {
    const auto it = pointers_.find(pointer);
    if (it == pointers_.end()) return;
    Pointer& ptr = it->second;
    const QPointF p = toLaidOut(windowPos);
    const double dy = p.y() - ptr.last.y();
    // Adds up movement in both directions and never shrinks, so moving away and back still counts
    // as a drag.
    ptr.travel += std::abs(dy) + std::abs(p.x() - ptr.last.x());
    ptr.last = p;
    switch (ptr.hit.target) {
        case StageTarget::keys:
            keyboardMove(ptr, p);
            // A pointer that slides off the keys is forgotten, and coming back plays nothing until
            // a new press. ptr refers to the erased entry, so nothing may use it after this.
            if (ptr.key.isEmpty()) pointers_.erase(it);
            return;
        case StageTarget::pitchWheel:
            piano_.setPitchWheel(wheelDrag(piano_.pitchWheel(), dy));
            return;
        case StageTarget::modWheel:
            piano_.setModWheel(wheelDrag(piano_.modWheel(), dy));
            return;
        case StageTarget::knob: {
            // Small jitter must not turn a tap into a drag. Steps of 1, 1 and 2 down reach the
            // limit of 4 at the third, and just that step's 2 is applied; the earlier ones are
            // dropped, so the knob does not jump.
            if (!ptr.dragging && ptr.travel < kDragSlop) return;
            ptr.dragging = true;
            // Knob drags count in the panel's own pixels.
            const double scale = layout_.panelTransform.m22();
            const auto knob = static_cast<StageKnob>(ptr.hit.index);
            // At a panel scale of 0.85, a move of 17 on screen counts as 20, so the same travel
            // relative to the drawn knob gives the same change at each scale.
            piano_.setKnob(knob, knobDrag(piano_.knobValue(knob), dy / (scale > 0 ? scale : 1),
                                          stageKnobInfo(knob).range));
            return;
        }
        default:
            return;
    }
}

void PianoModeScreen::pointerUp(int pointer, QPointF windowPos) {
    const auto it = pointers_.find(pointer);
    if (it == pointers_.end()) return;
    // A copy, because erasing the entry would leave a reference dangling. The pointer is forgotten
    // before tapControl runs, which may leave the screen or open the picker.
    const Pointer ptr = it->second;
    pointers_.erase(it);
    switch (ptr.hit.target) {
        case StageTarget::keys:
            if (!ptr.key.isEmpty()) piano_.keyUp(ptr.key);
            return;
        case StageTarget::pitchWheel:
            // The pitch wheel springs back to its centre when let go; the mod wheel stays where it
            // was left.
            piano_.setPitchWheel(0.5);
            return;
        case StageTarget::modWheel:
            return;
        case StageTarget::knob:
            if (!ptr.dragging) {
                const auto knob = static_cast<StageKnob>(ptr.hit.index);
                piano_.setKnob(knob, knobTap(piano_.knobValue(knob), stageKnobInfo(knob).range));
            }
            return;
        default:
            // Fires when the release is still on the pressed control, so sliding off calls a press
            // back. The index counts too: pressing voice 2 and letting go on voice 3 picks
            // neither.
            if (layout_.hitAt(toLaidOut(windowPos)) == ptr.hit) tapControl(ptr.hit);
    }
}

// Ends a gesture without its tap: a held key is released and the pitch wheel recentred, but no
// button, switch or knob acts.
void PianoModeScreen::pointerCancel(int pointer) {
    const auto it = pointers_.find(pointer);
    if (it == pointers_.end()) return;
    const Pointer ptr = it->second;
    pointers_.erase(it);
    if (ptr.hit.target == StageTarget::keys && !ptr.key.isEmpty()) piano_.keyUp(ptr.key);
    if (ptr.hit.target == StageTarget::pitchWheel) piano_.setPitchWheel(0.5);
}

void PianoModeScreen::tapControl(const StageHit& hit) {
    switch (hit.target) {
        case StageTarget::exit:
            handleExit();
            break;
        case StageTarget::midiPlate:
            fireAndForget(showMidiPicker(this, input_), "MidiInput");
            break;
        case StageTarget::vibrato:
            piano_.setVibrato(!piano_.vibrato());
            break;
        case StageTarget::sustain:
            piano_.setSustain(!piano_.sustain());
            break;
        case StageTarget::power:
            piano_.togglePower();
            break;
        case StageTarget::voice:
            piano_.pickVoice(hit.index);
            break;
        default:
            break;
    }
}

void PianoModeScreen::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::BackButton) {
        handleExit();
        return;
    }
    if (e->button() == Qt::LeftButton) pointerDown(kMousePointer, e->position());
}

void PianoModeScreen::mouseMoveEvent(QMouseEvent* e) {
    // A move event's button() is empty, so the held buttons are tested instead.
    if (e->buttons() & Qt::LeftButton) pointerMove(kMousePointer, e->position());
}

void PianoModeScreen::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) pointerUp(kMousePointer, e->position());
}

void PianoModeScreen::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
        handleExit();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool PianoModeScreen::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: {
            auto* te = static_cast<QTouchEvent*>(e);
            for (const QEventPoint& pt : te->points()) {
                switch (pt.state()) {
                    case QEventPoint::Pressed:
                        pointerDown(pt.id(), pt.position());
                        break;
                    case QEventPoint::Updated:
                        pointerMove(pt.id(), pt.position());
                        break;
                    case QEventPoint::Released:
                        pointerUp(pt.id(), pt.position());
                        break;
                    default:
                        break;
                }
            }
            // Accepting the touch keeps its later updates coming here and stops Qt from making
            // mouse events of it, which would play each key a second time.
            e->accept();
            return true;
        }
        case QEvent::TouchCancel: {
            // The ids are gathered first because pointerCancel erases from pointers_, which would
            // break a loop running over it. The mouse shares that map under -1 and is left alone.
            std::vector<int> touches;
            for (const auto& [id, ptr] : pointers_)
                if (id != kMousePointer) touches.push_back(id);
            for (int id : touches) pointerCancel(id);
            e->accept();
            return true;
        }
        default:
            return QWidget::event(e);
    }
}

// ---- painting ---------------------------------------------------------------

void PianoModeScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Filled before the transform is set, since rect() is in window coordinates; all later drawing
    // is in laid-out ones.
    p.fillRect(rect(), kBackdrop);
    p.setTransform(layout_.toWindow);
    const QRectF& c = layout_.content;
    if (layout_.framed) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        // Eight faint rectangles, each 1 larger than the last, build a soft shadow: near the frame
        // all of them overlap, at the rim just one remains. The shift of 4 drops it downwards.
        for (int i = 1; i <= 8; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 14));
            p.drawRoundedRect(c.adjusted(-i, -i + 4, i, i + 4), 16 + i, 16 + i);
        }
        QPainterPath clip;
        clip.addRoundedRect(c, 16, 16);
        p.fillPath(clip, kNearBlack);
        p.setPen(QPen(QColor(255, 255, 255, 26), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(clip);
        p.restore();
        QPainterPath inner;
        inner.addRoundedRect(c, 16, 16);
        // Set after the restore, which would otherwise drop it. It has to last through the rest of
        // the painting so that wood, metal and keys do not cover the rounded corners.
        p.setClipPath(inner);
    } else {
        p.fillRect(c, kNearBlack);
    }
    paintPanel(p);
    paintKeyboardArea(p);
    p.fillRect(layout_.bottomStrip, QColor(0x05, 0x05, 0x05));
}

void PianoModeScreen::paintPanel(QPainter& p) {
    paintWoodCap(p, layout_.panelLeftCap, WoodSide::left);
    paintWoodCap(p, layout_.panelRightCap, WoodSide::right);
    QLinearGradient metal(layout_.panel.topLeft(), layout_.panel.bottomLeft());
    metal.setColorAt(0, QColor(0xE9, 0xE5, 0xDD));
    metal.setColorAt(1, QColor(0xA9, 0xA3, 0x98));
    p.fillRect(layout_.panel, metal);
    paintBrushedMetal(p, layout_.panel);

    p.save();
    // The left factor applies first: panel to laid-out, then laid-out to window. setTransform
    // replaces the painter's transform, so leaving toWindow out would draw the panel unturned.
    p.setTransform(layout_.panelTransform * layout_.toWindow);
    const auto& l = layout_;
    // Gives the unscaled rectangle. layout_.rectOf already applies panelTransform, and the painter
    // would then scale and shift the control twice.
    auto rectOf = [&](StageTarget t, int index = 0) {
        for (const auto& c : l.panelControls)
            if (c.hit == StageHit{t, index}) return c.rect;
        return QRectF();
    };
    paintExitButton(p, rectOf(StageTarget::exit));
    paintMidiInPlate(p, rectOf(StageTarget::midiPlate), int(input_.connectedIds().size()));
    paintLcdReadout(p, l.lcd, kStageVoices[piano_.voiceIndex()], piano_.tempo(),
                    piano_.transpose());
    const struct {
        int first, last;
        const char* title;
    } groups[] = {{0, 2, ""}, {3, 5, "EFFECTS"}, {6, 7, ""}};
    for (const auto& g : groups) {
        // Joining the first and last knob spans the group: 132 for three knobs, and 148 with 8
        // added on each side, which matches the width the layout reserves.
        const QRectF span = rectOf(StageTarget::knob, g.first) | rectOf(StageTarget::knob, g.last);
        paintGroupFrame(p, span.adjusted(-8, -10, 8, 4), QString::fromLatin1(g.title));
    }
    // k serves both as the layout's knob index and as the StageKnob value, so the two orders have
    // to agree.
    for (int k = 0; k < 8; ++k) {
        const auto knob = static_cast<StageKnob>(k);
        const StageKnobInfo& knobInfo = stageKnobInfo(knob);
        paintKnobControl(p, rectOf(StageTarget::knob, k), QString::fromLatin1(knobInfo.label),
                         knobFraction(piano_.knobValue(knob), knobInfo.range));
    }
    paintToggleSwitch(p, rectOf(StageTarget::vibrato), QStringLiteral("VIB"), piano_.vibrato(),
                      lever({StageTarget::vibrato}));
    paintToggleSwitch(p, rectOf(StageTarget::sustain), QStringLiteral("SUS"), piano_.sustain(),
                      lever({StageTarget::sustain}));
    paintVuMeter(p, l.meter, meter_.level());
    p.setPen(QColor(0x1E, 0x1A, 0x16, 150));
    p.setFont(AppFonts::font(AppFonts::mono, 7, QFont::Bold));
    p.drawText(l.outputLabel, Qt::AlignCenter, QStringLiteral("OUTPUT"));
    paintPowerButton(p, rectOf(StageTarget::power), piano_.powerOn());

    // Row 2 under its dividing line.
    p.fillRect(QRectF(6, l.row2Top - 1, l.panelNatural.width() - 12, 1), QColor(0, 0, 0, 70));
    paintTurnedText(p, l.voicesLabel, QStringLiteral("VOICES"), true);
    paintTurnedText(p, l.bankLabel, QStringLiteral("BANK A"), false);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 50), 1));
    p.setBrush(QColor(0, 0, 0, 22));
    p.drawRoundedRect(l.voiceStrip, 6, 6);
    for (int i = 0; i < int(kStageVoices.size()); ++i)
        paintVoiceSwitch(p, rectOf(StageTarget::voice, i), kStageVoices[i],
                         piano_.voiceIndex() == i, lever({StageTarget::voice, i}));
    p.restore();
}

void PianoModeScreen::paintKeyboardArea(QPainter& p) {
    const auto& l = layout_;
    paintWoodCap(p, l.keysLeftCap, WoodSide::left);
    paintWoodCap(p, l.keysRightCap, WoodSide::right);
    p.fillRect(l.wheelColumn, QColor(0x16, 0x14, 0x12));
    paintPitchWheel(p, l.rectOf({StageTarget::pitchWheel}), QStringLiteral("PITCH"),
                    piano_.pitchWheel(), true);
    paintPitchWheel(p, l.rectOf({StageTarget::modWheel}), QStringLiteral("MOD"), piano_.modWheel(),
                    false);
    p.fillRect(l.felt, QColor(0x5A, 0x12, 0x14));
    const QPointF origin = l.keys.topLeft();
    // Three octaves have 21 white keys, so the last is w20; it alone gets false as the final
    // argument.
    const int last = keyboard_.whiteCount() - 1;
    for (const StageKey& k : keyboard_.whites)
        paintWhiteKey(p, k.rect.translated(origin), piano_.isKeyPressed(k.id), k.label,
                      k.id != QStringLiteral("w%1").arg(last));
    // Drawn after the white keys because they lie on top of them.
    for (const StageKey& k : keyboard_.blacks)
        paintBlackKey(p, k.rect.translated(origin), piano_.isKeyPressed(k.id));
}

}  // namespace md
