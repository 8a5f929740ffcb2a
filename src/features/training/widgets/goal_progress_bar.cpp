/*
 * Paints a rounded track and, over it, a fill whose width and colour both follow one clamped
 * progress value that is set at construction.
 */
#include "features/training/widgets/goal_progress_bar.h"

#include <QPainter>
#include <algorithm>

#include "features/training/data/league_board_rules.h"

namespace md {

GoalProgressBar::GoalProgressBar(double progress, int thickness, QWidget* parent)
    : QWidget(parent), progress_(std::clamp(progress, 0.0, 1.0)) {
    setFixedHeight(thickness);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor GoalProgressBar::barColor() const {
    return QColor::fromRgba(progressColor(progress_));
}

void GoalProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double r = height() / 2.0;
    p.setBrush(QColor::fromRgba(kTrackBeige));
    p.drawRoundedRect(QRectF(rect()), r, r);
    // Zero has to leave here, as the minimum width below would otherwise show a dot for no
    // progress.
    if (progress_ <= 0) return;
    p.setBrush(barColor());
    // The fill is at least as wide as it is high, so its ends stay round: at 200 x 8, progress
    // 0.01 gives 8 pixels instead of 2, and 0.5 gives 100.
    p.drawRoundedRect(QRectF(0, 0, std::max(double(height()), width() * progress_), height()), r,
                      r);
}

}  // namespace md
