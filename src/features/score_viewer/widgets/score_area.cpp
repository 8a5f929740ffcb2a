#include "features/score_viewer/widgets/score_area.h"

#include <cmath>

#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "features/score_viewer/widgets/piano_keyboard.h"

namespace md {

ScoreArea::ScoreArea(ScoreViewerNotifier& viewer, QWidget* page, RollSlot* roll, QWidget* parent)
    : QWidget(parent), viewer_(viewer), page_(page), roll_(roll) {
    setObjectName(QStringLiteral("score-area"));
    page_->setParent(this);
    roll_->setParent(this);
    keyboard_ = new PianoKeyboard(viewer_, this);
    divider_ = new QWidget(this);
    divider_->setObjectName(QStringLiteral("score-divider"));
    divider_->setAttribute(Qt::WA_StyledBackground);
    divider_->setStyleSheet(QStringLiteral("background: #1E2E48;"));
    connect(&viewer_, &NotifierBase::changed, this, &ScoreArea::relayout);
    relayout();
}

void ScoreArea::resizeEvent(QResizeEvent*) {
    relayout();
}

namespace {
// `keepHiddenSize`: a layer put out of sight only moves, at the size it had.
void place(QWidget* w, const AreaLayer& layer, int width, bool keepHiddenSize = false) {
    // Both edges round the same way, so neighbouring layers meet without a gap.
    const int top = int(std::lround(layer.top));
    const int bottom = int(std::lround(layer.top + layer.height));
    int height = std::max(0, bottom - top);
    if (keepHiddenSize && !layer.visible && w->width() == width && w->height() > 0)
        height = w->height();
    w->setGeometry(0, top, width, height);
    w->setAttribute(Qt::WA_TransparentForMouseEvents, !layer.visible);
    if (!w->isVisible()) w->show();
}
}  // namespace

void ScoreArea::relayout() {
    const ScoreViewerState& s = viewer_.state();
    layout_ = scoreAreaLayout(s.viewMode, s.isPianoVisible, height());
    // A page view resized reallocates its buffers and has its page drawn
    // again at the new size, for a frame no one sees while it is hidden.
    place(page_, layout_.page, width(), true);
    // Each new frame of a web view makes Qt compose the whole window again,
    // where it shows or not: out of sight, the page draws on unseen and asks
    // for none, and shows its latest frame once back.
    if (page_->updatesEnabled() != layout_.page.visible)
        page_->setUpdatesEnabled(layout_.page.visible);
    place(roll_, layout_.roll, width());
    place(keyboard_, layout_.keyboard, width());
    place(divider_, layout_.divider, width());
    divider_->raise();
    roll_->configure(RollSlotConfig{QColor(0xF3, 0xC9, 0x69), s.viewMode != ViewMode::score, false,
                                    double(height())});
}

}  // namespace md
