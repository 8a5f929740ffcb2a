/*
 * Turns a window size into one layout that both painting and hit testing can read, so the two
 * agree on where things lie. The work runs from the outside in: turn, frame, content, panel, then
 * the keyboard area from the height the panel leaves. Panel controls are recorded unscaled and
 * pass through panelTransform, while wheels and keys are recorded in laid-out coordinates. hitAt
 * and rectOf hide that difference, but a window point must be taken back through toWindow before
 * hitAt sees it.
 */
#include "features/piano_mode/data/stage_screen_layout.h"

#include <algorithm>

namespace md {
namespace {
constexpr double kPad = 12;  // horizontal padding of the content
constexpr double kTopPad = 8;
constexpr double kBottomStrip = 3;
constexpr double kWoodCap = 18;
constexpr double kWheelColumn = 56;
constexpr double kFelt = 6;
constexpr double kPanelPadX = 10, kPanelPadY = 8;
constexpr double kRow1 = 84, kRow2 = 74, kDivider = 1;
constexpr double kGap = 10;
constexpr double kKnobW = 40, kKnobH = 50, kKnobGap = 6, kGroupPad = 8;
constexpr double kPlateW = 104, kPlateH = 40, kExitW = 64, kExitH = 20;
constexpr double kLcdW = 112, kLcdH = 66;
constexpr double kSwitchW = 30, kSwitchH = 50;
constexpr double kMeterW = 50, kMeterH = 15;
constexpr double kPowerSize = 42;
constexpr double kVoiceW = 46, kVoiceH = 66;
constexpr double kSideLabelW = 14;

// Three knobs take 16 of padding + 120 + 12 of gaps = 148, two take 102.
double groupWidth(int knobs) {
    return 2 * kGroupPad + knobs * kKnobW + (knobs - 1) * kKnobGap;
}

// Row 1's fixed widths; the flexible space takes the rest.
double row1FixedWidth() {
    // Nine items need eight gaps; the ninth is spare room before the switches. The sum is 856, so
    // with its side padding a panel narrower than 876 has to shrink. A control added to row 1 must
    // be counted here too, or the row would overrun.
    return kPlateW + kLcdW + 2 * groupWidth(3) + groupWidth(2) + 2 * kSwitchW + kMeterW +
           kPowerSize + 9 * kGap;
}
}  // namespace

QRectF StageScreenLayout::rectOf(const StageHit& hit) const {
    for (const auto& c : panelControls)
        if (c.hit == hit) return panelTransform.mapRect(c.rect);
    for (const auto& c : screenControls)
        if (c.hit == hit) return c.rect;
    return {};
}

StageHit StageScreenLayout::hitAt(QPointF p) const {
    for (const auto& c : screenControls)
        if (c.rect.contains(p)) return c.hit;
    // Rejecting points outside the panel first means the inverse mapping is done just for points
    // that can match a panel control.
    if (!panel.contains(p)) return {};
    const QPointF local = panelTransform.inverted().map(p);
    for (const auto& c : panelControls)
        if (c.rect.contains(local)) return c.hit;
    return {};
}

StageScreenLayout layoutStageScreen(QSizeF window) {
    StageScreenLayout l;
    const double w = window.width(), h = window.height();
    // Both tests count: a 390 x 844 window is laid out as 844 x 390, while an 800 x 1000 one stays
    // upright because its shorter side reaches 720.
    l.turned = std::min(w, h) < kStageFrameFrom && w <= h;
    l.laidOut = l.turned ? QSizeF(h, w) : window;
    if (l.turned) {
        // A quarter turn clockwise: laid-out (x, y) shows at (w - y, x).
        l.toWindow.translate(w, 0);
        // QTransform applies the later call to a point first, so the point is rotated and then
        // shifted by w; without the shift it would land left of the window.
        l.toWindow.rotate(90);
    }
    const QRectF all(QPointF(0, 0), l.laidOut);
    l.framed = l.laidOut.width() >= kStageFrameFrom;
    if (l.framed) {
        const double cw = std::min(all.width() - 2 * kStageFrameMargin, kStageMaxWidth);
        const double ch = std::min(all.height() - 2 * kStageFrameMargin, kStageMaxHeight);
        l.content = QRectF((all.width() - cw) / 2, (all.height() - ch) / 2, cw, ch);
    } else {
        l.content = all;
    }
    const QRectF inner = l.content.adjusted(kPad, kTopPad, -kPad, -kBottomStrip);

    // The panel, scaled down when the window is narrower than its controls.
    const double panelW = std::max(1.0, inner.width() - 2 * kWoodCap);
    const double naturalMin = row1FixedWidth() + 2 * kPanelPadX;
    // A panel 744 wide gets scale 744 / 876, about 0.85, and a natural width of 876; from 876
    // upwards the scale is 1 and the natural width grows with the panel. The floor of 1 on panelW
    // keeps the scale above zero, which the division below and the inverse in hitAt rely on.
    const double scale = std::min(1.0, panelW / naturalMin);
    l.panelNatural = QSizeF(panelW / scale, 2 * kPanelPadY + kRow1 + kDivider + kRow2);
    const double panelH = l.panelNatural.height() * scale;
    l.panelLeftCap = QRectF(inner.left(), inner.top(), kWoodCap, panelH);
    l.panel = QRectF(inner.left() + kWoodCap, inner.top(), panelW, panelH);
    l.panelRightCap = QRectF(l.panel.right(), inner.top(), kWoodCap, panelH);
    l.panelTransform.translate(l.panel.left(), l.panel.top());
    l.panelTransform.scale(scale, scale);

    // Row 1, left to right.
    const double rowTop = kPanelPadY;
    l.row1Height = kRow1;
    auto centredY = [&](double height) { return rowTop + (kRow1 - height) / 2; };
    double x = kPanelPadX;
    const double colH = kExitH + 6 + kPlateH;
    l.panelControls.push_back({{StageTarget::exit}, QRectF(x, centredY(colH), kExitW, kExitH)});
    l.panelControls.push_back(
        {{StageTarget::midiPlate}, QRectF(x, centredY(colH) + kExitH + 6, kPlateW, kPlateH)});
    x += kPlateW + kGap;
    l.lcd = QRectF(x, centredY(kLcdH), kLcdW, kLcdH);
    x += kLcdW + kGap;
    int knob = 0;
    // knob runs on across the groups, so indices 0 to 7 follow StageKnob order.
    for (int group : {3, 3, 2}) {
        double kx = x + kGroupPad;
        for (int i = 0; i < group; ++i, ++knob) {
            l.panelControls.push_back(
                {{StageTarget::knob, knob}, QRectF(kx, centredY(kKnobH) + 6, kKnobW, kKnobH)});
            kx += kKnobW + kKnobGap;
        }
        x += groupWidth(group) + kGap;
    }
    // The flexible space: the rest of row 1 goes right of the knobs.
    const double tail = 2 * kSwitchW + kMeterW + kPowerSize + 4 * kGap;
    // tail counts four gaps, but its four controls have three between them, so one is added back
    // and the power button ends exactly at the right padding.
    x = std::max(x, l.panelNatural.width() - kPanelPadX - tail + kGap);
    l.panelControls.push_back(
        {{StageTarget::vibrato}, QRectF(x, centredY(kSwitchH), kSwitchW, kSwitchH)});
    x += kSwitchW + kGap;
    l.panelControls.push_back(
        {{StageTarget::sustain}, QRectF(x, centredY(kSwitchH), kSwitchW, kSwitchH)});
    x += kSwitchW + kGap;
    l.meter = QRectF(x, centredY(kMeterH + 14), kMeterW, kMeterH);
    l.outputLabel = QRectF(x - 4, l.meter.bottom() + 3, kMeterW + 8, 11);
    x += kMeterW + kGap;
    l.panelControls.push_back(
        {{StageTarget::power}, QRectF(x, centredY(kPowerSize), kPowerSize, kPowerSize)});

    // Row 2: VOICES, the eight rockers spread over the strip, BANK A.
    l.row2Top = rowTop + kRow1 + kDivider;
    const double stripLeft = kPanelPadX + kSideLabelW + 6;
    const double stripRight = l.panelNatural.width() - kPanelPadX - kSideLabelW - 6;
    l.voicesLabel = QRectF(kPanelPadX, l.row2Top + 4, kSideLabelW, kRow2 - 8);
    l.bankLabel = QRectF(stripRight + 6, l.row2Top + 4, kSideLabelW, kRow2 - 8);
    l.voiceStrip = QRectF(stripLeft, l.row2Top + 3, stripRight - stripLeft, kRow2 - 6);
    // At a natural width of 876 the strip is 816 wide, a slot 102, and a rocker sits 28 in from
    // its slot's edge.
    const double slot = l.voiceStrip.width() / 8;
    for (int i = 0; i < 8; ++i)
        l.panelControls.push_back(
            {{StageTarget::voice, i},
             QRectF(stripLeft + i * slot + (slot - kVoiceW) / 2,
                    l.voiceStrip.top() + (l.voiceStrip.height() - kVoiceH) / 2, kVoiceW, kVoiceH)});

    // The keyboard area fills the rest above the bottom strip.
    l.bottomStrip = QRectF(l.content.left(), l.content.bottom() - kBottomStrip, l.content.width(),
                           kBottomStrip);
    // A window too low for the panel leaves a height of 0, not a negative one; the keys then have
    // no area to hit.
    l.keyboardArea = QRectF(inner.left(), l.panel.bottom(), inner.width(),
                            std::max(0.0, inner.bottom() - l.panel.bottom()));
    const QRectF& a = l.keyboardArea;
    l.keysLeftCap = QRectF(a.left(), a.top(), kWoodCap, a.height());
    l.wheelColumn = QRectF(a.left() + kWoodCap, a.top(), kWheelColumn, a.height());
    l.keysRightCap = QRectF(a.right() - kWoodCap, a.top(), kWoodCap, a.height());
    const double keysLeft = l.wheelColumn.right();
    l.felt = QRectF(keysLeft, a.top(), l.keysRightCap.left() - keysLeft, kFelt);
    l.keys = QRectF(keysLeft, a.top() + kFelt, l.felt.width(), std::max(0.0, a.height() - kFelt));
    const double wheelTop = a.top() + std::max(0.0, (a.height() - 101) / 2);
    // Two wheels of 18 with 6 between them take 42 of the column's 56, leaving 7 on each side.
    const double wx = l.wheelColumn.left() + (kWheelColumn - 2 * 18 - 6) / 2;
    l.screenControls.push_back({{StageTarget::pitchWheel}, QRectF(wx, wheelTop, 18, 88)});
    l.screenControls.push_back({{StageTarget::modWheel}, QRectF(wx + 24, wheelTop, 18, 88)});
    l.screenControls.push_back({{StageTarget::keys}, l.keys});
    return l;
}

}  // namespace md
