/*
 * Supplies the painted indicators and styled buttons from which larger bars are put together. A
 * caller hands plain values to set() or refresh(); the painted widgets store them, ask for a
 * repaint with update(), and paintEvent() later draws from the stored values alone. StepStrip and
 * StarsRow also own animations whose ticks write a progress value and repaint, so one painting
 * routine serves both the moving and the settled look. The buttons and StatChip paint nothing
 * themselves: their look changes by replacing the style sheet.
 */
#include "features/practice/widgets/session_bar_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <cmath>

#include "features/practice/data/session_texts.h"
#include "features/practice/widgets/session_bar_style.h"
#include "shared/widgets/easing.h"
#include "shared/widgets/outside_text.h"

namespace md {

using namespace practice_colors;
using namespace session_bar_style;

namespace {
// Ten corners, 36 degrees apart, alternate between the tip radius r and the inner radius 0.45 r.
// The y axis points down, so starting at -90 degrees puts the first tip straight up: with r = 9 it
// lies 9 above the centre, and the next corner is 4.05 from the centre.
void paintStar(QPainter& p, QPointF centre, double r, bool filled) {
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 ? r * 0.45 : r;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(centre.x() + radius * std::cos(a), centre.y() + radius * std::sin(a));
        i ? star.lineTo(pt) : star.moveTo(pt);
    }
    star.closeSubpath();
    if (filled) {
        p.fillPath(star, accent);
    } else {
        // Only the outline appears because a fresh QPainter has no brush; a caller that set one
        // before this would get a filled star here.
        p.setPen(QPen(grey, 1.5));
        p.drawPath(star);
    }
}
}  // namespace

QPushButton* makeControlButton(const QString& glyph, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(glyph + QStringLiteral("  ") + text, parent);
    b->setObjectName(text);
    b->setCursor(Qt::PointingHandCursor);
    // Sets the first style sheet too, so a new button is never seen in the platform's own look.
    setControlActive(b, false);
    return b;
}

// The sheet does not select on the "active" property, so the whole sheet is replaced at each
// change; the property only lets other code read the state back.
void setControlActive(QPushButton* b, bool active) {
    b->setProperty("active", active);
    b->setStyleSheet(
        active ? QStringLiteral(
                     "QPushButton{color:%1;background:%2;border:1px solid %1;border-radius:12px;"
                     "padding:6px 12px;font-weight:600;}")
                     .arg(css(accent), css(alpha(accent, 0.18)))
               : QStringLiteral(
                     "QPushButton{color:white;background:%1;border:1px solid %2;border-radius:12px;"
                     "padding:6px 12px;font-weight:600;}")
                     .arg(css(surface), css(border)));
}

QPushButton* makeCompactButton(const QString& glyph, const QString& tooltip, QWidget* parent) {
    auto* b = new QPushButton(glyph, parent);
    b->setObjectName(tooltip);
    b->setToolTip(tooltip);
    b->setFixedSize(32, 32);
    b->setCursor(Qt::PointingHandCursor);
    setCompactActive(b, false);
    return b;
}

// The 16 px corner radius is half of the fixed 32 px side, which is what makes the button a
// circle. Change the two together.
void setCompactActive(QPushButton* b, bool active) {
    b->setProperty("active", active);
    b->setStyleSheet(active ? QStringLiteral("QPushButton{color:%1;background:%2;border:1px solid "
                                             "%1;border-radius:16px;font-size:14px;}")
                                  .arg(css(accent), css(alpha(accent, 0.25)))
                            : QStringLiteral("QPushButton{color:white;background:%1;border:1px "
                                             "solid %2;border-radius:16px;font-size:14px;}")
                                  .arg(css(surface), css(border)));
}

GoalRing::GoalRing(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("GoalRing"));
    setFixedSize(28, 28);
}

// The tooltip is worked out here and the ring in paintEvent(), both from goalRing() with the same
// two numbers, so text and picture agree.
void GoalRing::set(int chunks, int goal, bool dark) {
    chunks_ = chunks;
    goal_ = goal;
    dark_ = dark;
    setToolTip(goalRing(chunks, goal).tooltip);
    update();
}

void GoalRing::paintEvent(QPaintEvent*) {
    const GoalRingFigures f = goalRing(chunks_, goal_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is half of the 3 px pen, which is centred on the outline; without it the outer
    // half of the stroke would be cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(dark_ ? track : QColor(0xEE, 0xEE, 0xEE), 3));
    p.drawEllipse(r);
    QPen arc(f.met ? green : accent, 3);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // Qt measures arcs in sixteenths of a degree, anticlockwise from three o'clock. Starting at 90
    // * 16 puts the start at the top and the minus sign runs it clockwise: progress 0.25 gives a
    // span of -1440, a quarter turn.
    p.drawArc(r, 90 * 16, -int(std::lround(f.progress * 360 * 16)));
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(f.met ? green : dark_ ? QColor(Qt::white) : background);
    p.drawText(rect(), Qt::AlignCenter, f.centre);
}

ChunkProgressBar::ChunkProgressBar(bool compact, QWidget* parent)
    : QWidget(parent), compact_(compact) {
    setObjectName(compact ? QStringLiteral("LandscapeProgressBar")
                          : QStringLiteral("ChunkProgressBar"));
    setFixedHeight(compact ? 3 : 5);
}

// Keeps just the resulting colours, not the state, and skips the repaint when none changed, so it
// is cheap to call on every state update.
void ChunkProgressBar::refresh(const TrainingState& s) {
    std::vector<QColor> colors;
    for (int i = 0; i < s.totalChunks; ++i) colors.push_back(segmentColor(i, s));
    if (colors == colors_) return;
    colors_ = std::move(colors);
    update();
}

void ChunkProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (compact_) p.fillRect(rect(), track);
    const int n = int(colors_.size());
    // Also keeps the division below away from zero when there are no chunks.
    if (n == 0) return;
    const double gap = compact_ ? 0.5 : 1.0;
    // There is one gap fewer than segments. Five segments in a width of 104 with gaps of 1 are
    // (104 - 4) / 5 = 20 wide and start at 0, 21, 42 and so on.
    const double w = (width() - gap * (n - 1)) / n;
    for (int i = 0; i < n; ++i) {
        // The compact bar has already been filled with the track colour, so these segments need no
        // second coat.
        if (compact_ && colors_[size_t(i)] == track) continue;
        QPainterPath seg;
        seg.addRoundedRect(QRectF(i * (w + gap), 0, w, height()), compact_ ? 0 : 3,
                           compact_ ? 0 : 3);
        p.fillPath(seg, colors_[size_t(i)]);
    }
}

StepStrip::StepStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StepStrip"));
    setFixedHeight(16);
    change_ = new QVariantAnimation(this);
    change_->setDuration(180);
    change_->setStartValue(0.0);
    change_->setEndValue(1.0);
    // t_ is the shared progress of all dots: 0 is the old look, 1 the settled one. dotSize() and
    // dotColor() blend by it.
    connect(change_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        t_ = v.toDouble();
        update();
    });
}

namespace {
double stepSize(StepStatus s) { return s == StepStatus::active ? 14 : 10; }
QColor stepColor(StepStatus s) {
    return s == StepStatus::done ? green : s == StepStatus::active ? accent : track;
}
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
}  // namespace

void StepStrip::refresh(const std::vector<StepStatus>& steps) {
    if (steps == steps_) return;
    // Each dot changes from the look it has now (also in the middle of a
    // change); a new set of dots shows at once.
    const bool sameDots = steps.size() == steps_.size();
    std::vector<double> sizes;
    std::vector<QColor> colors;
    if (sameDots)
        for (int i = 0; i < int(steps.size()); ++i) {
            // Must run before steps_ is replaced, since dotSize() and dotColor() read steps_ and
            // t_. A dot caught halfway from 10 to 14 is stored as 12 and goes on from there
            // without a jump.
            sizes.push_back(dotSize(i));
            colors.push_back(dotColor(i));
        }
    steps_ = steps;
    fromSizes_ = std::move(sizes);
    fromColors_ = std::move(colors);
    // The size hint depends on the statuses, so the layout has to ask for it again.
    updateGeometry();
    // Stopped in both cases: a tick left over from the old change would otherwise overwrite the t_
    // set next.
    change_->stop();
    t_ = sameDots ? 0 : 1;
    if (sameDots) change_->start();
    update();
}

// The index must be valid for steps_. The check against fromSizes_ covers a new set of dots, for
// which no earlier looks are stored.
double StepStrip::dotSize(int i) const {
    const double to = stepSize(steps_[size_t(i)]);
    if (t_ >= 1 || size_t(i) >= fromSizes_.size()) return to;
    return fromSizes_[size_t(i)] + (to - fromSizes_[size_t(i)]) * t_;
}

QColor StepStrip::dotColor(int i) const {
    const QColor to = stepColor(steps_[size_t(i)]);
    if (t_ >= 1 || size_t(i) >= fromColors_.size()) return to;
    return mix(fromColors_[size_t(i)], to, t_);
}

// Uses the final sizes, not the animated ones, so the layout does not shift during a change. One
// active dot and two others need 20 + 16 + 16 - 6 = 46; with no dots the result is held at 0
// instead of -6.
QSize StepStrip::sizeHint() const {
    int w = 0;
    for (StepStatus s : steps_) w += int(stepSize(s)) + 6;
    return {std::max(0, w - 6), 16};
}

void StepStrip::paintEvent(QPaintEvent*) {
    if (steps_.empty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    double total = 0;
    // Summed from the sizes of this very frame, so the row stays centred while dots grow and
    // shrink. If it is too wide it starts at the left edge.
    for (int i = 0; i < int(steps_.size()); ++i) total += dotSize(i) + 6;
    double x = std::max(0.0, (width() - (total - 6)) / 2.0);
    for (int i = 0; i < int(steps_.size()); ++i) {
        const double d = dotSize(i);
        p.setBrush(dotColor(i));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(x, (height() - d) / 2, d, d));
        x += d + 6;
    }
}

StarsRow::StarsRow(int size, bool animated, QWidget* parent) : QWidget(parent), size_(size) {
    setObjectName(QStringLiteral("Stars"));
    setFixedSize(size * 3 + 8, size);
    // Without animation grow_ stays null and scale_ stays 1, so stars are drawn at full size at
    // once.
    if (!animated) return;
    for (int i = 0; i < 3; ++i) {
        auto* a = new QVariantAnimation(this);
        // set() starts all three together; the longer durations make the stars settle one after
        // another, at 300, 500 and 700 ms.
        a->setDuration(300 + 200 * i);
        QEasingCurve elastic(QEasingCurve::OutElastic);
        elastic.setPeriod(0.4);
        a->setEasingCurve(elastic);
        a->setStartValue(0.0);
        a->setEndValue(1.0);
        connect(a, &QVariantAnimation::valueChanged, this, [this, i](const QVariant& v) {
            scale_[size_t(i)] = v.toDouble();
            update();
        });
        grow_[size_t(i)] = a;
    }
}

void StarsRow::set(int stars, bool again) {
    const bool changed = stars != stars_;
    stars_ = stars;
    if ((changed || again) && grow_[0]) {
        for (int i = 0; i < 3; ++i) {
            // start() does nothing on a running animation, so it is stopped first. The scale is
            // zeroed by hand so that no full-size star shows before the first tick.
            grow_[size_t(i)]->stop();
            scale_[size_t(i)] = 0;
            grow_[size_t(i)]->start();
        }
    }
    update();
}

void StarsRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 3; ++i) {
        const bool filled = i < stars_;
        // Only earned stars grow; the empty outlines ignore scale_ and stand at full size from the
        // start.
        const double grown = filled ? scale_[size_t(i)] : 1.0;
        if (grown <= 0) continue;
        // Each star is 4 px from the next: at size 20 the centres are at 10, 34 and 58, in a width
        // of 68.
        paintStar(p, QPointF(size_ / 2.0 + i * (size_ + 4), size_ / 2.0), (size_ / 2.0 - 1) * grown,
                  filled);
    }
}

StatChip::StatChip(QString emoji, QWidget* parent) : QWidget(parent), emoji_(std::move(emoji)) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    label_ = new QLabel(this);
    l->addWidget(label_);
}

void StatChip::set(const QString& value, bool dark) {
    label_->setText(emoji_ + QLatin1Char(' ') + value);
    label_->setStyleSheet(
        QStringLiteral(
            "QLabel{color:%1;background:%2;border:1px solid %3;border-radius:11px;padding:2px 8px;"
            "font-size:12px;font-weight:700;}")
            .arg(dark ? QStringLiteral("white") : css(background),
                 dark ? css(surface) : QStringLiteral("#F5F5F5"),
                 dark ? css(border) : css(creamBorder)));
}

// Returns the emoji and the space along with the value, as set() joined them.
QString StatChip::text() const {
    return label_->text();
}

}  // namespace md
