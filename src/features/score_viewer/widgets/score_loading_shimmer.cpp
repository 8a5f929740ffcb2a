/*
 * Draws a made-up page of music in black from fixed tables and hands it to a Shimmer as its
 * content. ScoreLoadingShimmer stacks a header and four canvases, and each canvas passes its width
 * to a ScoreStaffPainter. The painter lays down staff lines, clef and bar lines, then places the
 * notes of its system as fractions of a measure. Widths therefore follow the widget, while heights
 * and note shapes stay fixed in pixels.
 */
#include "features/score_viewer/widgets/score_loading_shimmer.h"

#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

#include "features/score_viewer/widgets/shimmer.h"

namespace md {
namespace {

constexpr double kHeadWidth = 9.45;
constexpr double kHeadHeight = 6.65;
constexpr double kHeadAngleDeg = -22.0;
constexpr double kStemLength = 23.1;
constexpr double kStemOffset = 4.225;
constexpr double kStemWidth = 1.2;
// The five staff lines lie 7 apart between these two, so one staff position, line to space, is
// 3.5. The painter's line list and noteY() repeat these numbers and must change with them.
constexpr double kStaffTop = 16.0;
constexpr double kStaffBottom = 44.0;

enum class Kind { quarter, half, eighths, rest };
// Times (at, at2) count measures from the first one's start: 1.2 is a fifth of the way into the
// second. Positions (p, p2) count lines and spaces up from the bottom line: 0 lies at y 44, 4 on
// the middle line at y 30, 8 on the top line at y 16. Only eighths use the second pair, and a rest
// ignores p.
struct Item {
    Kind kind;
    double at;
    double p = 0;
    double at2 = 0;
    double p2 = 0;
};

Item q(double p, double at) {
    return {Kind::quarter, at, p};
}
Item h(double p, double at) {
    return {Kind::half, at, p};
}
Item e(double p1, double p2, double at1, double at2) {
    return {Kind::eighths, at1, p1, at2, p2};
}
Item r(double at) {
    return {Kind::rest, at};
}

const std::vector<Item>& contents(int system) {
    static const std::vector<std::vector<Item>> all = {
        {q(2, 0.2), q(4, 0.45), e(3, 2, 0.7, 0.88), q(5, 1.2), q(6, 1.45), h(4, 1.75), r(2.2),
         q(3, 2.45), e(4, 5, 2.7, 2.88)},
        {e(4, 5, 0.15, 0.32), e(6, 7, 0.45, 0.62), q(8, 0.8), h(6, 1.2), q(5, 1.55), q(4, 1.8),
         e(3, 2, 2.15, 2.35), e(4, 3, 2.5, 2.7), q(2, 2.85)},
        {q(0, 0.2), q(2, 0.45), q(4, 0.7), q(6, 0.9), r(1.25), q(7, 1.5), h(5, 1.75), q(4, 2.2),
         q(3, 2.45), h(2, 2.75)},
        {h(5, 0.25), e(4, 3, 0.6, 0.78), q(2, 0.9), q(3, 1.2), q(4, 1.4), q(5, 1.6), q(6, 1.8),
         h(7, 2.2), r(2.55), q(2, 2.8)},
    };
    // The index is checked: anything outside 0 to 3 throws std::out_of_range.
    return all.at(static_cast<size_t>(system));
}

// Moving the origin to the head's centre before rotating tilts the ellipse about itself, right end
// up. The save and restore keep that tilt away from the stem drawn next.
void head(QPainter& p, double x, double y, bool filled) {
    p.save();
    p.translate(x, y);
    p.rotate(kHeadAngleDeg);
    const QRectF box(-kHeadWidth / 2, -kHeadHeight / 2, kHeadWidth, kHeadHeight);
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
    } else {
        p.setPen(QPen(Qt::black, 2.0));
        p.setBrush(Qt::NoBrush);
    }
    p.drawEllipse(box);
    p.restore();
}

// Returns the stem's free end.
QPointF stem(QPainter& p, double x, double y, bool up) {
    // An upward stem stands at the head's right, a downward one at its left. For x 100 and y 30,
    // an upward stem runs from (104.225, 30) to (104.225, 6.9).
    const double sx = up ? x + kStemOffset : x - kStemOffset;
    const double ey = up ? y - kStemLength : y + kStemLength;
    p.setPen(QPen(Qt::black, kStemWidth));
    p.drawLine(QPointF(sx, y), QPointF(sx, ey));
    return QPointF(sx, ey);
}

void note(QPainter& p, double x, double pos, bool filled) {
    const double y = ScoreStaffPainter::noteY(pos);
    head(p, x, y, filled);
    // Notes below the middle line get upward stems; position 4 itself already points down.
    stem(p, x, y, pos < 4);
}

void beamedPair(QPainter& p, double x1, double p1, double x2, double p2) {
    // The mean of both positions picks one direction for the pair, so the beam can join the two
    // ends: 4 and 3 give 3.5, up; 4 and 5 give 4.5, down.
    const bool up = (p1 + p2) / 2 < 4;
    const double y1 = ScoreStaffPainter::noteY(p1);
    const double y2 = ScoreStaffPainter::noteY(p2);
    head(p, x1, y1, true);
    head(p, x2, y2, true);
    const QPointF a = stem(p, x1, y1, up);
    const QPointF b = stem(p, x2, y2, up);
    // The beam hangs from the stem ends towards the heads.
    const double t = up ? 3.5 : -3.5;
    // Both stems are equally long, so the beam slants exactly as the heads do.
    QPainterPath beam;
    beam.moveTo(a);
    beam.lineTo(b);
    beam.lineTo(b.x(), b.y() + t);
    beam.lineTo(a.x(), a.y() + t);
    beam.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(beam);
}

void quarterRest(QPainter& p, double x) {
    QPainterPath path(QPointF(x - 3, 22));
    path.lineTo(x + 3, 26);
    path.lineTo(x - 3, 31);
    path.lineTo(x + 2, 34);
    // An arc of radius 3 from (x+2, 34) bending round to (x-2, 38).
    path.quadTo(QPointF(x - 4, 33.5), QPointF(x - 2, 38));
    p.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void trebleClef(QPainter& p) {
    // Anchored at (8, 16) for a staff 28 high.
    const double x = 8, top = kStaffTop;
    QPainterPath path;
    path.moveTo(x + 3, top + 34);
    // arcTo() first draws a line to the arc's start, and a negative sweep runs clockwise. This arc
    // ends at (x, top + 33) and the next at (x + 5, top + 32), right below the spine's upper end,
    // so the spine stands vertical.
    path.arcTo(QRectF(x, top + 31, 4, 4), 0, -180);        // foot, first arc
    path.arcTo(QRectF(x + 1, top + 29, 4, 6), 180, -180);  // foot, second arc
    path.lineTo(x + 5, top - 6);                           // spine to 6 above the top line
    path.cubicTo(x + 11, top + 2, x + 1, top + 10, x + 1, top + 18);  // down round the middle lines
    path.cubicTo(x + 1, top + 26, x + 13, top + 26, x + 12, top + 18);
    path.cubicTo(x + 11, top + 12, x + 4, top + 13, x + 5, top + 20);
    p.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(x + 2, top + 33), 2, 2);
}

// Title, subtitle and corner bar at the top of the sketch.
class SketchHeader : public QWidget {
public:
    // Just high enough for the subtitle bar, which ends at 26 + 10.
    SketchHeader() { setFixedHeight(36); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const double w = width();
        p.drawRoundedRect(QRectF((w - 150) / 2, 0, 150, 18), 4, 4);
        p.drawRoundedRect(QRectF((w - 90) / 2, 26, 90, 10), 3, 3);
        p.drawRoundedRect(QRectF(w - 60, 0, 60, 10), 3, 3);
    }
};

class StaffSystemCanvas : public QWidget {
public:
    // The height leaves room for stems that leave the staff: from the middle line they reach y 6.9
    // upwards and y 53.1 downwards.
    explicit StaffSystemCanvas(int system) : painter_(system) { setFixedHeight(80); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        painter_.paint(p, width());
    }

private:
    ScoreStaffPainter painter_;
};

}  // namespace

void ScoreStaffPainter::paint(QPainter& p, double w) const {
    p.setPen(QPen(Qt::black, 1.0));
    for (double y : {16.0, 23.0, 30.0, 37.0, 44.0}) p.drawLine(QPointF(0, y), QPointF(w, y));
    p.drawLine(QPointF(0, kStaffTop), QPointF(0, kStaffBottom));
    // The thin line and the thick one 4 to its right form the closing bar.
    p.drawLine(QPointF(w - 4, kStaffTop), QPointF(w - 4, kStaffBottom));
    p.setPen(QPen(Qt::black, 2.5));
    p.drawLine(QPointF(w, kStaffTop), QPointF(w, kStaffBottom));

    trebleClef(p);
    // Only the first system carries these two blocks; measureStart() begins its notes at 58
    // instead of 42 to clear them.
    if (system_ == 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(36, 18, 8, 10), 1.5, 1.5);
        p.drawRoundedRect(QRectF(36, 32, 8, 10), 1.5, 1.5);
    }

    // With a width of 374, system 0 gets s = 58 and m = (374 - 58 - 16) / 3 = 100, so an item at
    // 1.2 lands at x 178.
    const double s = measureStart();
    const double m = measureWidth(w);
    p.setPen(QPen(Qt::black, 1.0));
    // Only the two inner bar lines are drawn here; the third measure ends at w - 16, short of the
    // closing bar.
    p.drawLine(QPointF(s + m, kStaffTop), QPointF(s + m, kStaffBottom));
    p.drawLine(QPointF(s + 2 * m, kStaffTop), QPointF(s + 2 * m, kStaffBottom));

    for (const Item& item : contents(system_)) {
        const double x = s + item.at * m;
        switch (item.kind) {
            case Kind::quarter:
                note(p, x, item.p, true);
                break;
            case Kind::half:
                note(p, x, item.p, false);
                break;
            case Kind::eighths:
                beamedPair(p, x, item.p, s + item.at2 * m, item.p2);
                break;
            case Kind::rest:
                quarterRest(p, x);
                break;
        }
    }
}

ScoreLoadingShimmer::ScoreLoadingShimmer(QWidget* parent) : QWidget(parent) {
    auto* sketch = new QWidget;
    auto* column = new QVBoxLayout(sketch);
    column->setContentsMargins(0, 0, 0, 0);
    // With no automatic spacing, only the gaps added below count: 36 + 48 + 4 * 80 + 3 * 32 makes
    // the sketch 500 high.
    column->setSpacing(0);
    column->addWidget(new SketchHeader);
    column->addSpacing(48);
    // The index picks the system's notes, so this count must match the four rows in contents().
    for (int i = 0; i < 4; ++i) {
        if (i > 0) column->addSpacing(32);
        column->addWidget(new StaffSystemCanvas(i));
    }
    // Takes up spare height, keeping the systems at the top.
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addWidget(new Shimmer(sketch, QColor::fromRgba(0xFFDDD3BA)));
}

void ScoreLoadingShimmer::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor::fromRgba(0xFFF3EFE6));
}

}  // namespace md
