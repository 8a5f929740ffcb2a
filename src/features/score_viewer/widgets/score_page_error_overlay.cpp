/*
 * Lays a nearly opaque sheet over its area with a title, one explanatory line and a Retry button
 * in the middle. It restarts nothing itself: a click only goes out as retryRequested, and whoever
 * listens must act on it and hide the overlay. The wording starts as the "stopped" case and
 * setCouldNotStart() switches it either way.
 */
#include "features/score_viewer/widgets/score_page_error_overlay.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace md {

ScorePageErrorOverlay::ScorePageErrorOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("score-page-error"));
    auto* column = new QVBoxLayout(this);
    // This stretch and the equal one at the end share the spare height, which centres the group
    // vertically.
    column->addStretch(1);
    auto* title = title_ = new QLabel(QStringLiteral("This score could not be displayed."), this);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: #060D18; font-size: 17px; font-weight: 700;"));
    auto* line = line_ =
        new QLabel(QStringLiteral("The page that draws it stopped unexpectedly."), this);
    line->setTextFormat(Qt::PlainText);
    line->setAlignment(Qt::AlignCenter);
    line->setStyleSheet(QStringLiteral("color: #5C6470; font-size: 14px;"));
    auto* retry = new QPushButton(QStringLiteral("Retry"), this);
    retry->setObjectName(QStringLiteral("score-page-retry"));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setStyleSheet(QStringLiteral(
        "QPushButton { background: #0A1422; color: #FBF8F1; border: 0; border-radius: 18px;"
        " padding: 8px 22px; font-weight: 600; }"));
    connect(retry, &QPushButton::clicked, this, &ScorePageErrorOverlay::retryRequested);
    column->addWidget(title);
    column->addWidget(line);
    column->addSpacing(8);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// Can be called repeatedly. Passing false brings back the constructor's texts, which are written
// out in both places and must be kept the same.
void ScorePageErrorOverlay::setCouldNotStart(bool couldNotStart) {
    title_->setText(couldNotStart ? QStringLiteral("The score view could not start.")
                                  : QStringLiteral("This score could not be displayed."));
    line_->setText(couldNotStart
                       ? QStringLiteral("The page that draws scores stopped each time it started.")
                       : QStringLiteral("The page that draws it stopped unexpectedly."));
}

QString ScorePageErrorOverlay::titleText() const {
    return title_->text();
}

void ScorePageErrorOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // An alpha of 245 out of 255 lets about 4 percent of what lies beneath show through.
    p.fillRect(rect(), QColor(0xF3, 0xEF, 0xE6, 245));
}

}  // namespace md
