/*
 * Stacks a value line, a label and an optional progress bar on a painted card. The content is
 * moved into the widget and kept, since the label on screen may be a shortened form of the text
 * that was given.
 */
#include "features/training/widgets/header_stat.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/training/widgets/card_painting.h"
#include "features/training/widgets/elided_label.h"
#include "features/training/widgets/goal_progress_bar.h"

namespace md {

HeaderStat::HeaderStat(HeaderStatContent content, QWidget* parent)
    : QWidget(parent), content_(std::move(content)) {
    auto* box = new QVBoxLayout(this);
    // The extra bottom margin keeps the content clear of the shadow that belongs to the card.
    box->setContentsMargins(12, 10, 12, 12 + kCardShadow);
    box->setSpacing(4);
    value_ = new QLabel(content_.emoji + QLatin1Char(' ') + content_.value, this);
    value_->setTextFormat(Qt::PlainText);
    value_->setFont(AppFonts::font(AppFonts::display, 18, QFont::Bold));
    value_->setStyleSheet(QStringLiteral("color: %1;").arg(content_.color.name()));
    box->addWidget(value_);
    if (content_.singleLineLabel) {
        label_ = new ElidedLabel(content_.label, this);
    } else {
        label_ = new QLabel(content_.label, this);
        label_->setTextFormat(Qt::PlainText);
        label_->setWordWrap(true);
    }
    label_->setFont(AppFonts::font(AppFonts::body, 11, QFont::DemiBold));
    label_->setStyleSheet(QStringLiteral("color: #5C6470;"));
    box->addWidget(label_);
    // Tests whether a progress was given, not its size: a progress of 0 still gets an empty bar,
    // while no progress leaves bar_ null.
    if (content_.progress) {
        bar_ = new GoalProgressBar(*content_.progress, 6, this);
        box->addWidget(bar_);
    }
}

// Includes the emoji and the space after it, as the two are joined into one label.
QString HeaderStat::valueText() const {
    return value_->text();
}
// Read from the stored content, because an elided label's own text can end in an ellipsis.
QString HeaderStat::labelText() const {
    return content_.label;
}

void HeaderStat::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintBeigeCard(p, rect(), 16);
}

}  // namespace md
