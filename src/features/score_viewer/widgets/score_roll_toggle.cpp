/*
 * Draws a pill of three equal segments and cross-fades the highlight when the mode changes. A
 * click only calls onChanged; the highlight moves once the owner answers with setMode(), which
 * does not call back, so the two cannot loop. Painting and hit testing both use segmentRect(), so
 * what is drawn is what reacts.
 */
#include "features/score_viewer/widgets/score_roll_toggle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "features/score_viewer/widgets/view_mode_icons.h"

namespace md {
namespace {
constexpr int kPad = 3;
constexpr int kSegmentW = 34;
constexpr int kSegmentH = 26;
const QColor kAccent(0xF3, 0xC9, 0x69);
const QColor kGrey(0x5C, 0x64, 0x70);
const QColor kNavy(0x0A, 0x14, 0x22);
}  // namespace

ScoreRollToggle::ScoreRollToggle(ViewMode mode, QWidget* parent)
    : QWidget(parent), mode_(mode), previous_(mode) {
    setObjectName(QStringLiteral("score-roll-toggle"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    fade_.setDuration(150);
    fade_.setStartValue(0.0);
    fade_.setEndValue(1.0);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QSize ScoreRollToggle::sizeHint() const {
    // Comes to 108 by 32: three segments of 34 by 26 with 3 of padding on every side.
    return QSize(kPad * 2 + kSegmentW * 3, kPad * 2 + kSegmentH);
}

void ScoreRollToggle::setMode(ViewMode mode) {
    // Setting the same mode again must not restart the fade or overwrite previous_.
    if (mode == mode_) return;
    previous_ = mode_;
    mode_ = mode;
    fade_.stop();
    fade_.start();
}

QRect ScoreRollToggle::segmentRect(ViewMode mode) const {
    for (int i = 0; i < 3; ++i)
        if (kSegments[i] == mode) return QRect(kPad + i * kSegmentW, kPad, kSegmentW, kSegmentH);
    // An empty rectangle contains no point, so an unlisted mode can never be hit.
    return {};
}

void ScoreRollToggle::tapSegment(ViewMode mode) {
    if (onChanged) onChanged(mode);
}

void ScoreRollToggle::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Segments touch without overlapping (x 3 to 36, then 37 to 70), so a release hits one at
    // most; in the padding it hits none.
    for (ViewMode m : kSegments)
        if (segmentRect(m).contains(e->position().toPoint())) tapSegment(m);
}

void ScoreRollToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    p.setBrush(QColor(0, 0, 0, 28));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);

    // When no fade is running t is 1, which leaves the old segment without a fill.
    const double t =
        fade_.state() == QAbstractAnimation::Running ? fade_.currentValue().toDouble() : 1.0;
    for (ViewMode m : kSegments) {
        const QRectF r = segmentRect(m);
        double fill = 0;
        if (m == mode_) fill = t;
        // Before the first change previous_ equals mode_; the second test keeps the selected
        // segment from being faded out.
        if (m == previous_ && m != mode_) fill = 1 - t;
        if (fill > 0) {
            QColor bg = kNavy;
            bg.setAlphaF(float(fill));
            p.setPen(Qt::NoPen);
            p.setBrush(bg);
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
        const QRectF icon(r.center().x() - 8, r.center().y() - 7, 16, 14);
        paintViewModeIcon(p, m, icon, m == mode_ ? kAccent : kGrey);
    }
}

}  // namespace md
