// Where the training screen's parts go: the bars for a wide or a compact
// landscape window, the keyboard or the hands, and the page and roll by view mode.
#include "features/practice/screens/training_screen.h"

#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "features/practice/data/session_texts.h"
#include "features/practice/screens/training_screen_detail.h"
#include "features/practice/widgets/compact_overlays.h"
#include "features/practice/widgets/session_bar_parts.h"
#include "features/practice/widgets/session_bars.h"
#include "features/practice/widgets/training_keyboard.h"
#include "features/score_viewer/data/kb_layout.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "shared/utils/responsive.h"

namespace md {

using namespace practice_colors;
using training_screen_detail::kComponent;

namespace {
// Hidden views keep their place and content: moved far up, not taking input.
void park(QWidget* w) {
    if (!w) return;
    // Only the position changes, so the view keeps its size and is not hidden in Qt's sense.
    w->move(0, -9999);
    w->setAttribute(Qt::WA_TransparentForMouseEvents, true);
}
void place(QWidget* w, const QRect& r) {
    if (!w) return;
    w->setGeometry(r);
    // Undoes what park() set; without this a view brought back would ignore the mouse.
    w->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}
}  // namespace

// Cuts the session area from its edges inwards, then stacks the overlays with raise(). In a
// compact area of 800 by 400 the keyboard gets 0.32 * 400 = 128, the bar takes rows 0 to 2, the
// score area rows 3 to 271 and the keys rows 272 to 399.
void TrainingScreen::layoutSession() {
    if (!session_) return;
    const QRect area = session_->rect();
    const bool compact = isCompactLandscape();
    keyboardHeight_ = compact ? area.height() * 0.32 : keyboardHeightFor(window()->size());
    const bool landscape = window()->width() > window()->height();
    // lastLandscape_ holds the last orientation asked for, so layouts that run before the viewer
    // has caught up don't queue the same request again. Empty at first, it differs from both
    // values.
    if (deps_.viewer && landscape != deps_.viewer->state().isLandscape &&
        lastLandscape_ != landscape) {
        lastLandscape_ = landscape;
        const QPointer<TrainingScreen> self(this);
        // Put off to the next turn of the event loop, so the viewer's state does not change in the
        // middle of this layout.
        QTimer::singleShot(0, this, [self, landscape] {
            if (self && self->deps_.viewer)
                fireAndForget(self->deps_.viewer->setLandscapeMode(landscape), kComponent);
        });
    }

    QRect core = area;
    topBar_->setVisible(!compact);
    hud_->setVisible(!compact);
    landscapeBar_->setVisible(compact);
    compactStrip_->setVisible(compact);
    if (compact) {
        landscapeBar_->setGeometry(0, 0, area.width(), 3);
        core.setTop(3);
        stepPill_->setVisible(!controller_->state().stepStatuses.empty());
    } else {
        const int hudHeight = hud_->sizeHint().height();
        hud_->setGeometry(0, area.height() - hudHeight, area.width(), hudHeight);
        // QRect's bottom is the last row inside it, hence the - 1: height 800 with a HUD of 90
        // gives bottom 709, and the HUD starts at 710.
        core.setBottom(area.height() - hudHeight - 1);
        stepPill_->setVisible(false);
        feedback_->setVisible(false);
    }
    const int kb = int(std::lround(keyboardHeight_));
    const QRect scoreArea(core.left(), core.top(), core.width(), std::max(0, core.height() - kb));
    const QRect keys(core.left(), scoreArea.bottom() + 1, core.width(), kb);
    // The heights of the top strip (44) and the top bar (56) placed below, which lie over the
    // score area.
    layoutScoreArea(scoreArea, compact ? 44 : 56);
    const bool handsOn = handsShowing();
    const bool handsWantedNow = handsWanted();
    // Set even while the hands hide the keyboard, so it is in the right place when it returns.
    keyboard_->setGeometry(keys);
    keyboard_->setVisible(!handsOn);
    if (hands_) {
        HandsOverlayParams params;
        const KbLayout layout = KbLayout::forRange(controller_->state().chunkMinMidi,
                                                   controller_->state().chunkMaxMidi);
        // The four readers below ask the controller afresh at each call, and hold only as long as
        // controller_ lives.
        TrainingSessionController* c = controller_.get();
        // The layer is told that it is wanted, while its placing below depends on whether it is
        // showing. It can thus get ready while still parked, with the keyboard visible until then.
        params.visible = handsWantedNow;
        params.octaves = layout.octaves;
        params.lowMidi = layout.lowMidi;
        params.areaHeight = core.height();
        params.keyboardHeight = kb;
        params.timeline = HandsTimelineSource{
            [c] { return c->demoTimeline(); }, [c] { return c->demoPlaying(); },
            [c] { return c->demoPositionSeconds(); }, [c] { return c->demoRevision(); }};
        hands_->setParams(params);
        if (handsOn) {
            place(hands_, core);
            hands_->raise();
        } else {
            park(hands_);
        }
    }
    if (compact) {
        compactStrip_->setGeometry(0, core.top(), area.width(), 44);
        // Raised after the hands, which cover the whole core; in the other order they would hide
        // the strip, the pill and the feedback.
        compactStrip_->raise();
        stepPill_->adjustSize();
        stepPill_->move((area.width() - stepPill_->width()) / 2,
                        keys.top() - 8 - stepPill_->height());
        stepPill_->raise();
        if (feedback_->isVisible()) {
            feedback_->adjustSize();
            // Centres the card between the strip and the keys. With the core from row 3 and keys
            // at 272, top is 55 and bottom 252, so a card 110 high starts at 55 + 87 / 2 = 98.
            // When the gap is too small, max() keeps it from rising above top.
            const int top = core.top() + 52, bottom = keys.top() - 20;
            const int w = std::min(300, feedback_->sizeHint().width() + 40);
            const int h = std::min(110, feedback_->sizeHint().height());
            feedback_->setGeometry((area.width() - w) / 2,
                                   top + std::max(0, (bottom - top - h) / 2), w, h);
            feedback_->raise();
        }
    } else {
        topBar_->setGeometry(0, core.top(), area.width(), 56);
        topBar_->raise();
    }
}

void TrainingScreen::layoutScoreArea(QRect area, double barHeight) {
    const ViewMode mode = deps_.viewer ? deps_.viewer->state().viewMode : ViewMode::combined;
    const int h = area.height();
    // The page gets the upper 60 percent in combined mode, less the bar. With h = 500 and a bar of
    // 56, the split is 300, the page is 244 high and the roll 200.
    const int split = int(std::lround(h * 0.6));
    RollSlotConfig config;
    config.accent = accent;
    config.active = mode != ViewMode::score;
    config.compact = true;
    roll_->configure(config);
    const int pad = int(barHeight);
    switch (mode) {
        case ViewMode::score:
            place(page_, QRect(area.left(), area.top() + pad, area.width(), std::max(0, h - pad)));
            park(roll_);
            divider_->hide();
            handsToggle_->hide();
            break;
        case ViewMode::combined:
            place(page_,
                  QRect(area.left(), area.top() + pad, area.width(), std::max(0, split - pad)));
            place(roll_, QRect(area.left(), area.top() + split, area.width(), h - split));
            // One pixel high, over the last row of the page, so it takes no room from the roll.
            divider_->setGeometry(area.left(), area.top() + split - 1, area.width(), 1);
            divider_->show();
            handsToggle_->show();
            handsToggle_->adjustSize();
            handsToggle_->move(area.right() - 8 - handsToggle_->width(), area.top() + split + 8);
            break;
        case ViewMode::roll:
            park(page_);
            // The roll runs up under the bar without padding; only the toggle is moved down, 64
            // pixels, to clear it.
            place(roll_, area);
            divider_->hide();
            handsToggle_->show();
            handsToggle_->adjustSize();
            handsToggle_->move(area.right() - 8 - handsToggle_->width(), area.top() + 64);
            break;
    }
    // Raised over the page and roll, the toggle last. layoutSession() raises the hands and bars
    // after this call, so those still lie above.
    divider_->raise();
    handsToggle_->raise();
}

}  // namespace md
