/*
 * Paints three interactive demos of the onboarding: a playable score sheet, a photographed page
 * that is cropped and scanned, and an audio import with stem separation. Progress, choices and
 * animation values come from the OnboardingFlow, which the paint code only reads; mouse input is
 * passed to it as calls. Rectangles used for both painting and hit testing come from small shared
 * functions, so drawn and clickable areas agree. The one piece of state kept here is the corner
 * being dragged in CropScanView, set on press, used on move and cleared on release.
 */
#include "features/onboarding/widgets/demo_views.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "features/onboarding/data/onboarding_catalog.h"
#include "features/onboarding/providers/onboarding_flow.h"
#include "features/onboarding/widgets/onboarding_painters.h"
#include "features/onboarding/widgets/onboarding_palette.h"

namespace md::onboarding {
namespace {

// A recognised symbol's name and box, in pixels from the top left of the scan card's content area.
// That area is 208 x 288, the 240 x 320 card less 16 on each side.
struct Tag {
    const char* label;
    double x, y, w, h;
};
// Painted in this order, so the box of the whole measure comes last and lies over the symbols
// inside it.
constexpr Tag kTags[] = {
    {"Treble Clef", 8, 25, 20, 40}, {"Key: A min", 32, 30, 18, 30}, {"Time: 3/8", 54, 30, 16, 30},
    {"Note: E5", 80, 38, 12, 12},   {"Note: D#5", 105, 32, 12, 12}, {"Note: E5", 130, 38, 12, 12},
    {"Note: B4", 175, 44, 12, 12},  {"Bass Clef", 8, 115, 20, 35},  {"Measure 1", 0, 20, 208, 75}};

// The order also decides a press within reach of two corners: the first one listed is picked up.
constexpr CropCorner kCorners[] = {CropCorner::topLeft, CropCorner::topRight,
                                   CropCorner::bottomLeft, CropCorner::bottomRight};

// Draws the icon about c, scaled by s. At s = 22 the pause bars are 5.5 wide and 17.6 high and
// cover 2.2 to 7.7 px on either side of the centre. The painter keeps the changed pen and brush
// afterwards.
void drawPlayIcon(QPainter& p, QPointF c, double s, bool pause, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    if (pause) {
        p.drawRect(QRectF(c.x() - s * 0.35, c.y() - s * 0.4, s * 0.25, s * 0.8));
        p.drawRect(QRectF(c.x() + s * 0.1, c.y() - s * 0.4, s * 0.25, s * 0.8));
        return;
    }
    QPainterPath tri(QPointF(c.x() - s * 0.3, c.y() - s * 0.42));
    tri.lineTo(c.x() + s * 0.45, c.y());
    tri.lineTo(c.x() - s * 0.3, c.y() + s * 0.42);
    tri.closeSubpath();
    p.drawPath(tri);
}

}  // namespace

// ---- Welcome ----

WelcomeView::WelcomeView(OnboardingFlow* flow, QWidget* parent) : QWidget(parent), flow_(flow) {
    setObjectName(QStringLiteral("step0_welcome"));
}

// The sheet's drawing area inside its card. A 360 x 500 view has a card of 300 x 380, which leaves
// 268 x 356 here. The 90 px below the card are kept for the label and level bars. paintEvent()
// repeats the card's margins, so change them in both places.
QRectF WelcomeView::sheetContentRect() const {
    const QRectF card = QRectF(rect()).adjusted(30, 30, -30, -90);
    return card.adjusted(16, 12, -16, -12);
}

QRectF WelcomeView::playButtonRect() const {
    const QPointF c = sheetContentRect().center();
    return QRectF(c.x() - 28, c.y() - 28, 56, 56);
}

void WelcomeView::mouseReleaseEvent(QMouseEvent* e) {
    // The whole 56 px square reacts, including the corners outside the drawn disc.
    if (playButtonRect().contains(e->position())) flow_->toggleWelcomePlay();
}

void WelcomeView::paintEvent(QPaintEvent*) {
    const auto& s = flow_->state();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF cardRect = QRectF(rect()).adjusted(30, 30, -30, -90);
    p.setPen(QPen(beige(), 1.5));
    p.setBrush(QColor(0xFFFEFA));
    p.drawRoundedRect(cardRect, 14, 14);
    const QRectF content = sheetContentRect();
    p.save();
    // From here the origin is the content's corner, so the floating notes' positions count from
    // there, and the clip cuts off notes that drift past the sheet.
    p.translate(content.topLeft());
    p.setClipRect(QRectF(QPointF(0, 0), content.size()));
    ScoreSheetPainter{flow_->welcomeCtrl().value(), s.welcomeProgress, s.isWelcomePlaying}.paint(
        p, content.size());
    p.setFont(bodyFont(16, QFont::Bold));
    for (const QPointF& n : s.floatingNotes) {
        // Notes fade out towards the top: y = 138 or more gives the full 0.7, y = 82 gives 0.3,
        // and from y = 40 upwards they are invisible.
        p.setOpacity(std::clamp((n.y() - 40) / 140, 0.0, 0.7));
        p.setPen(accent());
        p.drawText(QRectF(n, QSizeF(18, 18)), Qt::AlignCenter, QStringLiteral("♪"));
    }
    // Drops the offset, the clip and the last note's opacity together; the button's rectangle
    // below is in view coordinates.
    p.restore();
    // The play button. While playing its disc fades so the sheet shows
    // through; the pause icon is then dark on that pale disc, as gold on it
    // could hardly be seen.
    p.setOpacity(s.isWelcomePlaying ? 0.2 : 0.95);
    const QRectF b = playButtonRect();
    p.setPen(Qt::NoPen);
    p.setBrush(inkColor());
    p.drawEllipse(b);
    // The icon gets its own opacity while playing, since the disc's 0.2 would make it nearly
    // vanish. Otherwise it shares the disc's 0.95.
    if (s.isWelcomePlaying) p.setOpacity(0.8);
    drawPlayIcon(p, b.center(), 22, s.isWelcomePlaying, s.isWelcomePlaying ? inkColor() : accent());
    p.setOpacity(1);
    // Label and level bars.
    const QRectF below(40, height() - 90 + 6, width() - 80, 90 - 25 - 6);
    p.setPen(inkColor(170));
    p.setFont(monoFont(12));
    p.drawText(QRectF(below.left(), below.top(), below.width(), 20), Qt::AlignCenter,
               s.isWelcomePlaying ? QStringLiteral("Playing Audio Preview")
                                  : QStringLiteral("Interactive Preview"));
    // The tallest bar is 32 px and so reaches 57 px above the view's bottom, while the label ends
    // at 64 above it; they never touch.
    const double rowBottom = height() - 25;
    const double phase = flow_->welcomeCtrl().value();
    for (int i = 0; i < 14; ++i) {
        // While playing, a phase running from 0 to 1 shifts the sine by 3π, and its absolute value
        // repeats each π, so the bars end where they began and a loop shows no jump. At rest the
        // level is a fixed ripple between 0.1 and 0.5, so the first bar is 6 + 2.6 = 8.6 high.
        const double b = s.isWelcomePlaying ? std::abs(std::sin(3 * M_PI * phase + 0.4 * i))
                                            : 0.1 + 0.4 * std::abs(std::sin(0.3 * i));
        const double h = 6 + 26 * b;
        // Spreads 14 bars over 13 gaps: the first starts at the left edge, and the last, 4 px
        // wide, ends at the right one.
        const double x = below.left() + (below.width() - 4) * i / 13.0;
        p.setPen(Qt::NoPen);
        p.setBrush(s.isWelcomePlaying ? inkColor() : inkColor(80));
        p.drawRoundedRect(QRectF(x, rowBottom - h, 4, h), 2, 2);
    }
}

// ---- Crop and scan ----

CropScanView::CropScanView(OnboardingFlow* flow, QWidget* parent) : QWidget(parent), flow_(flow) {
    // Without tracking, move events arrive only while a button is held, which is all that dragging
    // needs.
    setMouseTracking(false);
}

// Turns a stored corner into view pixels for the current crop animation and view size. The
// outline, the handles and the hit test all use it. The enum value is the index into the state's
// corners, so the two orders must match.
QPointF CropScanView::cornerPixels(CropCorner corner) const {
    return cropCornerPixels(corner, flow_->state().corners[size_t(corner)],
                            flow_->cropCtrl().value(), width(), height());
}

// The size is fixed because the tag boxes are given in fixed pixels; only the position follows the
// view. A 360 x 500 view puts the card at (60, 90).
QRectF CropScanView::scanCardRect() const {
    return QRectF((width() - 240) / 2.0, (height() - 320) / 2.0, 240, 320);
}

void CropScanView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (flow_->state().isScanning)
        paintScan(p);
    else
        paintCrop(p);
}

void CropScanView::paintCrop(QPainter& p) {
    const auto& s = flow_->state();
    const double W = width(), H = height();
    const double t = flow_->cropCtrl().value();
    // The page is laid out around the origin, 82 percent of the view each way, so that the turn
    // and scale below act about its centre.
    const QRectF page(-0.41 * W, -0.41 * H, 0.82 * W, 0.82 * H);
    p.save();
    p.translate(W / 2, H / 2);
    // The page straightens and grows as t rises: -6 degrees at scale 0.88 for t = 0, -3 degrees at
    // 0.915 for 0.5, and level at 0.95 for 1.
    p.rotate(-6 * (1 - t));
    p.scale(0.88 + 0.07 * t, 0.88 + 0.07 * t);
    p.setPen(t > 0.9 ? QPen(aligned(200), 2.5) : QPen(beige(), 1.5));
    p.setBrush(QColor(0xFFFEFA));
    p.drawRect(page);
    // The notes painter gets only a size, so the origin moves to the page's corner. The turn and
    // scale still apply, which keeps the notes fixed to the page.
    p.translate(page.topLeft());
    CrookedNotesPainter{s.isScanning}.paint(p, page.size());
    // Back to view coordinates before the outline is drawn, because cornerPixels() already gives
    // view pixels and must not be turned again.
    p.restore();

    CropBoundaryPainter{cornerPixels(CropCorner::topLeft),
                        cornerPixels(CropCorner::topRight),
                        cornerPixels(CropCorner::bottomLeft),
                        cornerPixels(CropCorner::bottomRight),
                        t,
                        s.isScanning}
        .paint(p, size());

    // Handles appear only while the crop animation is at its start, the same condition under which
    // mousePressEvent() lets a corner be grabbed.
    if (!s.isScanning && t == 0) {
        for (CropCorner c : kCorners) {
            const QPointF at = cornerPixels(c);
            p.setPen(QPen(accent(), 2));
            p.setBrush(Qt::white);
            p.drawEllipse(at, 9, 9);
            p.setPen(Qt::NoPen);
            p.setBrush(accent());
            p.drawEllipse(at, 3, 3);
        }
    }
    if (s.isScanning) {
        const QRectF badge(W / 2 - 80, H / 2 - 18, 160, 36);
        p.setPen(Qt::NoPen);
        p.setBrush(aligned());
        p.drawRoundedRect(badge, 18, 18);
        p.setPen(inkColor());
        p.setFont(bodyFont(13, QFont::Bold));
        p.drawText(badge, Qt::AlignCenter, QStringLiteral("✓ Score Aligned!"));
    }
}

void CropScanView::paintScan(QPainter& p) {
    const auto& st = flow_->state();
    const double s = flow_->scanCtrl().value();
    const QRectF card = scanCardRect();
    p.setPen(QPen(st.scanComplete ? accent(160) : beige(), 1.5));
    p.setBrush(QColor(0xFFFEFA));
    p.drawRoundedRect(card, 12, 12);
    const QRectF content = card.adjusted(16, 16, -16, -16);
    // How far the scan has come down the content area, 140 px at s = 0.5. It feeds both the
    // sheet's painter and each tag's opacity.
    const double scanY = 280 * s;
    p.save();
    p.translate(content.topLeft());
    HighFidelityScanPainter{scanY, st.scanComplete, s}.paint(p, content.size());
    for (const Tag& tag : kTags) {
        // The opacity depends on where the scan line is relative to this tag's box and on whether
        // the scan is complete; a tag at zero is skipped.
        const double opacity = tagOpacity(scanY, tag.y, tag.h, st.scanComplete);
        if (opacity <= 0) continue;
        p.setOpacity(opacity);
        const QRectF box(tag.x, tag.y, tag.w, tag.h);
        p.setPen(QPen(accent(), 1));
        p.setBrush(accent(30));
        p.drawRect(box);
        p.setFont(bodyFont(6, QFont::Bold));
        const QString label = QString::fromUtf8(tag.label);
        // The name chip is as wide as its text plus 4 px, so it may reach past a narrow box. The
        // font must be set before this measurement.
        const double w = p.fontMetrics().horizontalAdvance(label) + 4;
        const QRectF chip(box.left(), box.top() - 9, w, 9);
        p.setPen(Qt::NoPen);
        p.setBrush(accent());
        p.drawRect(chip);
        p.setPen(inkColor());
        p.drawText(chip, Qt::AlignCenter, label);
    }
    p.setOpacity(1);
    // The pill and the beam are placed by the card's rectangle in view coordinates, so the content
    // offset has to go first.
    p.restore();
    // Status pill.
    p.setFont(monoFont(11));
    // The pill follows the length of the status text with 12 px on each side, and its middle stays
    // 20 px above the card's bottom.
    const double pillW = p.fontMetrics().horizontalAdvance(st.scanStatus) + 24;
    const QRectF pill(card.center().x() - pillW / 2, card.bottom() - 20 - 14, pillW, 28);
    p.setPen(QPen(beige(), 1));
    p.setBrush(QColor(0xFCFBF8));
    p.drawRoundedRect(pill, 14, 14);
    p.setPen(inkColor());
    p.drawText(pill, Qt::AlignCenter, st.scanStatus);
    // The beam shows only strictly between start and end. Its top runs from 30 to 310 px below the
    // card's top, so it stays within the 320 px card, and it passes over the pill because it is
    // drawn later.
    if (s > 0 && s < 1) {
        const QRectF beam(card.left() + 10, card.top() + 30 + 280 * s, card.width() - 20, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(accent(70));
        // A pale band 4 px taller above and below makes the glow; the solid beam goes on top of
        // it.
        p.drawRoundedRect(beam.adjusted(0, -4, 0, 4), 4, 4);
        p.setBrush(accent());
        p.drawRoundedRect(beam, 2, 2);
    }
}

void CropScanView::mousePressEvent(QMouseEvent* e) {
    // Corners can be moved only before the crop animation has left 0 and while no scan runs.
    if (flow_->state().isScanning || flow_->cropCtrl().value() != 0) return;
    for (CropCorner c : kCorners) {
        const QPointF d = e->position() - cornerPixels(c);
        // The reach is 20 px each way, a square much larger than the drawn 9 px radius, which
        // makes the handles easier to grab.
        if (std::abs(d.x()) <= 20 && std::abs(d.y()) <= 20) {
            dragging_ = c;
            lastPos_ = e->position();
            flow_->startCornerDrag();
            return;
        }
    }
}

void CropScanView::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    const QPointF d = e->position() - lastPos_;
    // The position is renewed on every move so that the flow receives the step since the last
    // event, not the distance from the press. A drag from x = 100 over 104 to 110 sends 4 and then
    // 6.
    lastPos_ = e->position();
    flow_->dragCorner(*dragging_, d.x(), d.y(), width(), height());
}

void CropScanView::mouseReleaseEvent(QMouseEvent*) {
    // Clearing the corner makes later moves do nothing; it has no effect if none was held.
    dragging_.reset();
}

// ---- Import and split ----

ImportView::ImportView(OnboardingFlow* flow, QWidget* parent) : QWidget(parent), flow_(flow) {}

// Derives the screen from the flow's state: 0 offers the sources, 1 shows the import, 2 lists the
// stems and 3 shows the separation. The order matters: a running import wins over a separation,
// and separation counts only once a source is set.
int ImportView::mode() const {
    const auto& s = flow_->state();
    if (!s.importSource && !s.isImporting) return 0;
    if (s.isImporting) return 1;
    if (s.isSeparating) return 3;
    return 2;
}

// Three rows of 58 px with 10 px gaps. In a view 500 high they start at 184, 252 and 320; the 44
// px above the first hold the heading.
QRectF ImportView::optionRect(int index) const {
    const double top = height() / 2.0 - 110;
    return QRectF(24, top + 44 + index * 68, width() - 48, 58);
}

// Four rows of 52 px with 10 px gaps, starting higher because there is one more: at 154, 216, 278
// and 340 in a view 500 high.
QRectF ImportView::stemRect(int index) const {
    const double top = height() / 2.0 - 140;
    return QRectF(24, top + 44 + index * 62, width() - 48, 52);
}

void ImportView::mouseReleaseEvent(QMouseEvent* e) {
    // The mode is read once, so a call that changes the state can't make the same click count on
    // the next screen as well. Clicks during either progress screen are ignored.
    const int m = mode();
    if (m == 0) {
        for (int i = 0; i < 3; ++i)
            if (optionRect(i).contains(e->position()))
                flow_->triggerImport(importOptions()[size_t(i)].source);
    } else if (m == 2) {
        for (int i = 0; i < 4; ++i)
            if (stemRect(i).contains(e->position()))
                flow_->setStem(i, !flow_->state().stems[size_t(i)]);
    }
}

// Shared by the import and the separation: a ring and a bar that show the same value, with two
// lines of text between them.
void ImportView::paintProgress(QPainter& p, double value, const QString& text,
                               const QString& line) {
    const QPointF c(width() / 2.0, height() / 2.0 - 40);
    p.setPen(Qt::NoPen);
    p.setBrush(accent(40));
    p.drawEllipse(c, 44, 44);
    p.setPen(QPen(accent(60), 5));
    p.drawEllipse(c, 30, 30);
    QPen arc(accent(), 5);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. So 90 * 16
    // starts at the top and the negative span runs clockwise: a value of 0.25 gives -1440, a
    // quarter turn.
    p.drawArc(QRectF(c.x() - 30, c.y() - 30, 60, 60), 90 * 16, -int(360 * 16 * value));
    p.setPen(inkColor());
    p.setFont(titleFont(17));
    p.drawText(QRectF(0, c.y() + 56, width(), 24), Qt::AlignCenter, text);
    p.setPen(inkColor(150));
    p.setFont(bodyFont(12));
    p.drawText(QRectF(0, c.y() + 82, width(), 20), Qt::AlignCenter, line);
    const QRectF track(width() / 2.0 - 100, c.y() + 112, 200, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(inkColor(20));
    p.drawRoundedRect(track, 3, 3);
    p.setBrush(accent());
    // The value is clamped so the fill can't leave its 200 px track; 0.25 fills 50 px.
    p.drawRoundedRect(QRectF(track.left(), track.top(), 200 * std::clamp(value, 0.0, 1.0), 6), 3,
                      3);
}

void ImportView::paintEvent(QPaintEvent*) {
    const auto& s = flow_->state();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int m = mode();
    if (m == 1) {
        // Any source other than the two named ones, and also an unset one, is described as an
        // audio file.
        const QString what =
            s.importSource == QStringLiteral("youtube")   ? QStringLiteral("YouTube video")
            : s.importSource == QStringLiteral("spotify") ? QStringLiteral("Spotify track")
                                                          : QStringLiteral("audio file");
        paintProgress(p, s.importProgress,
                      QStringLiteral("Importing from ") + what + QStringLiteral("..."),
                      QStringLiteral("Fetching source data..."));
        return;
    }
    if (m == 3) {
        paintProgress(p, s.separationProgress, QStringLiteral("Separating Audio Stems..."),
                      QStringLiteral("Isolating instruments & vocals..."));
        return;
    }
    // Draws one source row, scaled about its centre. The halo of a highlighted row reaches 4 px
    // beyond the card and is painted first so that the card covers its middle.
    auto row = [&](const QRectF& r, bool highlighted, double scale, const QString& icon,
                   const QString& title, const QString& subtitle) {
        p.save();
        p.translate(r.center());
        p.scale(scale, scale);
        p.translate(-r.center());
        if (highlighted) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent(50));
            p.drawRoundedRect(r.adjusted(-4, -4, 4, 4), 16, 16);
        }
        p.setPen(highlighted ? QPen(accent(), 2) : QPen(beige(), 1.5));
        p.setBrush(highlighted ? QColor(0xFDF3DC) : QColor(0xFFFEFA));
        p.drawRoundedRect(r, 13, 13);
        const QPointF ic(r.left() + 28, r.center().y());
        p.setPen(Qt::NoPen);
        p.setBrush(accent(50));
        p.drawEllipse(ic, 16, 16);
        p.setPen(inkColor());
        p.setFont(bodyFont(14, QFont::Bold));
        p.drawText(QRectF(ic.x() - 16, ic.y() - 16, 32, 32), Qt::AlignCenter, icon);
        // The title sits at the bottom of the upper half and the subtitle at the top of the lower
        // half, so they meet at the row's middle. The 66 px left free on the right make room for
        // the arrow.
        p.drawText(QRectF(r.left() + 54, r.top() + 6, r.width() - 120, r.height() / 2 - 2),
                   Qt::AlignLeft | Qt::AlignBottom, title);
        p.setPen(inkColor(150));
        p.setFont(bodyFont(11));
        p.drawText(QRectF(r.left() + 54, r.center().y() + 2, r.width() - 120, r.height() / 2 - 6),
                   Qt::AlignLeft | Qt::AlignTop, subtitle);
        p.restore();
    };
    p.setPen(inkColor());
    p.setFont(titleFont(16));
    if (m == 0) {
        p.drawText(QRectF(0, optionRect(0).top() - 40, width(), 28), Qt::AlignCenter,
                   QStringLiteral("You can select an audio source"));
        for (int i = 0; i < 3; ++i) {
            const auto& o = importOptions()[size_t(i)];
            // The highlighted row shrinks to 97 percent, which makes it look pressed.
            const bool hi = s.highlightedImportOption == i;
            row(optionRect(i), hi, hi ? 0.97 : 1.0, o.icon, o.title, o.subtitle);
            const QRectF r = optionRect(i);
            p.setPen(QPen(inkColor(120), 2));
            p.drawLine(QPointF(r.right() - 22, r.center().y() - 6),
                       QPointF(r.right() - 16, r.center().y()));
            p.drawLine(QPointF(r.right() - 16, r.center().y()),
                       QPointF(r.right() - 22, r.center().y() + 6));
        }
        return;
    }
    p.drawText(QRectF(0, stemRect(0).top() - 40, width(), 28), Qt::AlignCenter,
               QStringLiteral("Instruments to Separate"));
    // The icons follow the stem order and must line up with stemLabels() and the state's stems.
    static const QString icons[] = {QStringLiteral("◉"), QStringLiteral("▥"), QStringLiteral("♪"),
                                    QStringLiteral("≣")};
    for (int i = 0; i < 4; ++i) {
        const QRectF r = stemRect(i);
        const bool on = s.stems[size_t(i)];
        p.setPen(on ? QPen(accent(), 1.5) : QPen(beige(), 1));
        p.setBrush(on ? QColor(0xFDF3DC) : QColor(0xFFFEFA));
        p.drawRoundedRect(r, 12, 12);
        const QPointF ic(r.left() + 26, r.center().y());
        p.setPen(Qt::NoPen);
        p.setBrush(accent(50));
        p.drawEllipse(ic, 15, 15);
        p.setPen(inkColor());
        p.setFont(bodyFont(13, QFont::Bold));
        p.drawText(QRectF(ic.x() - 15, ic.y() - 15, 30, 30), Qt::AlignCenter, icons[i]);
        p.drawText(QRectF(r.left() + 52, r.top(), r.width() - 120, r.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, stemLabels()[i]);
        const QRectF track(r.right() - 58, r.center().y() - 12, 44, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(on ? accent() : inkColor(40));
        p.drawRoundedRect(track, 12, 12);
        p.setBrush(Qt::white);
        // The knob's centre is 12 px from the track's end and its radius is 10, which leaves a 2
        // px rim. The switch is only drawn here: a click anywhere on the row flips the stem.
        p.drawEllipse(QPointF(on ? track.right() - 12 : track.left() + 12, track.center().y()), 10,
                      10);
    }
}

}  // namespace md::onboarding
