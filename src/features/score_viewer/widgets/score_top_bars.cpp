/*
 * Builds and paints the two bars, whose children are made once in the constructors and then only
 * updated. Title and mode come in through set(), which passes them to the label and the toggle.
 * Taps leave by two routes: the portrait bar leaves its children's handlers to its owner, while
 * the landscape bar forwards toggle and chip taps to its own callbacks. The landscape bar also
 * keeps the full title apart from the label, because it shortens the shown text again on every
 * set() and resize.
 */
#include "features/score_viewer/widgets/score_top_bars.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "core/display_text.h"
#include "core/theme/app_fonts.h"
#include "features/score_viewer/widgets/instrument_chip.h"
#include "features/score_viewer/widgets/score_roll_toggle.h"
#include "features/score_viewer/widgets/viewer_palette.h"

namespace md {

BackButton::BackButton(QColor color, QWidget* parent) : Tappable(parent), color_(color) {
    setObjectName(QStringLiteral("back-button"));
    setToolTip(QStringLiteral("Back"));
    setAccessibleName(QStringLiteral("Back"));
    setFixedSize(40, 40);
}

void BackButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color_, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The arrow is laid out around the centre. In the 40 by 40 button that is (20, 20), so the
    // shaft runs from x = 13 to 27 and both strokes of the head meet at its left end, (13, 20).
    const QPointF c = QRectF(rect()).center();
    p.drawLine(QPointF(c.x() - 7, c.y()), QPointF(c.x() + 7, c.y()));
    p.drawPolyline(QPolygonF{QPointF(c.x() - 1, c.y() - 6), QPointF(c.x() - 7, c.y()),
                             QPointF(c.x() - 1, c.y() + 6)});
}

PortraitAppBar::PortraitAppBar(ViewMode mode, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("portrait-app-bar"));
    setFixedHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 12, 0);
    row->setSpacing(6);
    back_ = new BackButton(Qt::white, this);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("score-title"));
    title_->setFont(AppFonts::font(AppFonts::display, 18, QFont::DemiBold));
    title_->setStyleSheet(QStringLiteral("color: white;"));
    // A title holding characters such as < or & is shown literally instead of being read as rich
    // text.
    title_->setTextFormat(Qt::PlainText);
    title_->setMinimumWidth(10);
    // Ignored keeps the text's width out of the layout, so a long title cannot push the bar wider.
    // The label takes what the button and toggle leave, through its stretch of 1.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    toggle_ = new ScoreRollToggle(mode, this);
    row->addWidget(back_);
    row->addWidget(title_, 1);
    row->addWidget(toggle_);
}

void PortraitAppBar::set(const QString& title, ViewMode mode) {
    title_->setText(displayText(title));
    toggle_->setMode(mode);
}

// Returns the shown text, after displayText(), whereas LandscapeTopBar::title() returns the string
// as it was passed in.
QString PortraitAppBar::title() const {
    return title_->text();
}

void PortraitAppBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ViewerPalette::panel);
}

LandscapeTopBar::LandscapeTopBar(ViewMode mode, Instrument instrument, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("landscape-top-bar"));
    setFixedHeight(44);
    auto* row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the children off the outline that paintEvent() draws on the
    // last pixel row.
    row->setContentsMargins(4, 0, 10, 1);
    row->setSpacing(8);
    back_ = new BackButton(Qt::white, this);
    titleLabel_ = new QLabel(this);
    titleLabel_->setObjectName(QStringLiteral("score-title"));
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setFont(AppFonts::font(AppFonts::body, 14, QFont::DemiBold));
    titleLabel_->setStyleSheet(QStringLiteral("color: white;"));
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    toggle_ = new ScoreRollToggle(mode, this);
    // The callback is looked up when the tap happens, so the owner may set or replace it after
    // construction, and an empty one is skipped.
    toggle_->onChanged = [this](ViewMode m) {
        if (onViewModeChanged) onViewModeChanged(m);
    };
    chip_ = new InstrumentChip(instrument, this);
    chip_->onTap = [this] {
        if (onInstrumentTap) onInstrumentTap();
    };
    row->addWidget(back_);
    row->addWidget(titleLabel_, 1);
    row->addWidget(toggle_);
    row->addWidget(chip_);
}

void LandscapeTopBar::set(const QString& title, Instrument instrument, ViewMode mode) {
    // The full title is stored because the label may hold a shortened one. A wider bar could not
    // bring the lost letters back from that.
    title_ = title;
    chip_->setInstrument(instrument);
    toggle_->setMode(mode);
    elide();
}

// The layout has already given the label its new width when this handler runs, so elide() measures
// the right space.
void LandscapeTopBar::resizeEvent(QResizeEvent*) {
    elide();
}

void LandscapeTopBar::elide() {
    const int w = std::max(0, titleLabel_->width());
    titleLabel_->setText(
        titleLabel_->fontMetrics().elidedText(displayText(title_), Qt::ElideRight, w));
}

void LandscapeTopBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ViewerPalette::panel);
    // At the fixed height of 44 this is the row y = 43, painted over the panel colour.
    p.fillRect(QRectF(0, height() - 1, width(), 1), ViewerPalette::outline);
}

}  // namespace md
