// The score area laid out by hand from its height: the engraved page, the
// piano roll, the keyboard and the divider. Hidden layers keep their place
// 9999 pixels above and ignore the pointer, so the page keeps its score in
// every mode and nothing is created twice.
#pragma once
#include <QWidget>

#include "features/score_viewer/data/score_area_layout.h"
#include "features/score_viewer/widgets/roll_slot.h"

namespace md {

class ScoreViewerNotifier;
class PianoKeyboard;

class ScoreArea : public QWidget {
public:
    ScoreArea(ScoreViewerNotifier& viewer, QWidget* page, RollSlot* roll,
              QWidget* parent = nullptr);
    QWidget* page() const { return page_; }
    RollSlot* roll() const { return roll_; }
    PianoKeyboard* keyboard() const { return keyboard_; }
    QWidget* divider() const { return divider_; }
    const ScoreAreaLayout& currentLayout() const { return layout_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void relayout();
    ScoreViewerNotifier& viewer_;
    QWidget* page_;
    RollSlot* roll_;
    PianoKeyboard* keyboard_;
    QWidget* divider_;
    ScoreAreaLayout layout_;
};

}  // namespace md
