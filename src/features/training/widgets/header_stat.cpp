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

HeaderStat::HeaderStat(HeaderStatSpec spec, QWidget* parent)
    : QWidget(parent), spec_(std::move(spec)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(12, 10, 12, 12 + kCardShadow);
    box->setSpacing(4);
    value_ = new QLabel(spec_.emoji + QLatin1Char(' ') + spec_.value, this);
    value_->setTextFormat(Qt::PlainText);
    value_->setFont(AppFonts::font(AppFonts::display, 18, QFont::Bold));
    value_->setStyleSheet(QStringLiteral("color: %1;").arg(spec_.color.name()));
    box->addWidget(value_);
    if (spec_.singleLineLabel) {
        label_ = new ElidedLabel(spec_.label, this);
    } else {
        label_ = new QLabel(spec_.label, this);
        label_->setTextFormat(Qt::PlainText);
        label_->setWordWrap(true);
    }
    label_->setFont(AppFonts::font(AppFonts::body, 11, QFont::DemiBold));
    label_->setStyleSheet(QStringLiteral("color: #5C6470;"));
    box->addWidget(label_);
    if (spec_.progress) {
        bar_ = new GoalProgressBar(*spec_.progress, 6, this);
        box->addWidget(bar_);
    }
}

QString HeaderStat::valueText() const {
    return value_->text();
}
QString HeaderStat::labelText() const {
    return spec_.label;
}

void HeaderStat::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintBeigeCard(p, rect(), 16);
}

}  // namespace md
