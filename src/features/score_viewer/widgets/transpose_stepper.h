// The transposition stepper: one semitone down or up within -12..+12, and
// the key label that opens the menu of the twelve keys (the chosen key is
// reached by the shortest move).
#pragma once
#include <QPointer>
#include <QWidget>

#include "features/playback/playback_state.h"

class QMenu;

namespace md {

class PlaybackNotifier;
class StepperButton;
class KeyLabel;

class TransposeStepper : public QWidget {
public:
    TransposeStepper(PlaybackNotifier& playback, bool compact, QWidget* parent = nullptr);
    void refresh(const PlaybackState& state);

    bool canStepDown() const;
    bool canStepUp() const;
    void tapMinus();
    void tapPlus();
    QString keyName() const;
    bool keyNameAccented() const { return accented_; }
    // Pops up the key menu (as a tap on the key label does) and returns it.
    QMenu* openKeyMenu();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    PlaybackNotifier& playback_;
    bool compact_;
    bool accented_ = false;
    StepperButton* minus_ = nullptr;
    StepperButton* plus_ = nullptr;
    KeyLabel* label_ = nullptr;
};

}  // namespace md
