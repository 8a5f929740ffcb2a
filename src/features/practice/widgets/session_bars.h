// The running session's bars in the normal layout: the top bar over the
// score area and the panel below the keyboard (their small parts are in
// session_bar_parts.h).
// They read the session state on every refresh and send every command to
// the actions they are given; they keep no state of their own.
#pragma once
#include <QColor>
#include <QVariantAnimation>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "features/practice/data/training_state.h"
#include "features/practice/widgets/session_bar_parts.h"

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QSlider;

namespace md {

class CoachMascot;

// What the session's controls call.
struct SessionActions {
    std::function<void()> close;
    std::function<void()> options;
    std::function<void()> toggleVoice;
    std::function<void()> replay;
    std::function<void()> slower;
    std::function<void()> skip;
    std::function<void(double tempo)> setTempo;
};

class TopBar : public QWidget {
    Q_OBJECT
public:
    TopBar(SessionActions actions, QWidget* parent = nullptr);
    // `rollView`: the viewer shows the roll alone (the bar turns dark).
    void refresh(const QString& title, const TrainingState& s, bool rollView);
    bool isLight() const { return light_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* sectionLabel() const { return section_; }
    StatChip* streakChip() const { return streak_; }
    StatChip* xpChip() const { return xp_; }
    GoalRing* goalRing() const { return ring_; }
    QPushButton* voiceButton() const { return voice_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SessionActions actions_;
    bool light_ = false, filled_ = false;
    QPushButton *back_, *voice_, *options_;
    QLabel *title_, *section_;
    GoalRing* ring_;
    StatChip *streak_, *xp_;
};

class SessionHud : public QWidget {
    Q_OBJECT
public:
    SessionHud(SessionActions actions, QWidget* parent = nullptr);
    void refresh(const TrainingState& s);
    QLabel* notice() const { return notice_; }
    QLabel* badge() const { return badge_; }
    QLabel* hearts() const { return hearts_; }
    QLabel* instruction() const { return instruction_; }
    QLabel* voiceLine() const { return voiceLine_; }
    QLabel* resultText() const { return result_; }
    QLabel* midiHint() const { return midiHint_; }
    QLabel* tempoLabel() const { return tempoLabel_; }
    QSlider* tempoSlider() const { return slider_; }
    QPushButton* slowerButton() const { return slower_; }
    StarsRow* stars() const { return stars_; }
    CoachMascot* mascot() const { return mascot_; }
    StepStrip* steps() const { return steps_; }
    // The phase badge's opacity, 0.7 to 1 over 700 ms each time it turns animated.
    double badgeOpacity() const;
    QVariantAnimation* badgeFade() const { return badgeFade_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SessionActions actions_;
    ChunkProgressBar* progress_;
    QLabel *notice_, *badge_, *hearts_, *instruction_, *voiceLine_, *result_, *midiHint_,
        *tempoLabel_;
    StepStrip* steps_;
    StarsRow* stars_;
    CoachMascot* mascot_;
    QPushButton *replay_, *slower_, *skip_;
    QSlider* slider_;
    bool settingSlider_ = false;
    bool badgeAnimated_ = false;
    bool showingResult_ = false;
    QGraphicsOpacityEffect* badgeOpacity_;
    QVariantAnimation* badgeFade_;
};


}  // namespace md
