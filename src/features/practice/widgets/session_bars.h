// The running session's bars in the normal layout: the top bar over the
// score area and the panel below the keyboard, with their small parts.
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

class GoalRing : public QWidget {
public:
    explicit GoalRing(QWidget* parent = nullptr);
    void set(int chunksToday, int goal, bool dark);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int chunks_ = 0, goal_ = 0;
    bool dark_ = true;
};

class ChunkProgressBar : public QWidget {
public:
    // Compact: 3 high, 0.5 apart, the pending segments left transparent.
    explicit ChunkProgressBar(bool compact, QWidget* parent = nullptr);
    void refresh(const TrainingState& s);
    const std::vector<QColor>& colors() const { return colors_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool compact_;
    std::vector<QColor> colors_;
};

// One dot per step; a dot that changes size or colour moves to its new look
// over 180 ms.
class StepStrip : public QWidget {
public:
    explicit StepStrip(QWidget* parent = nullptr);
    void refresh(const std::vector<StepStatus>& steps);
    QSize sizeHint() const override;
    // The dot's look as drawn now (between two looks while it changes).
    double dotSize(int i) const;
    QColor dotColor(int i) const;
    QVariantAnimation* transition() const { return change_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<StepStatus> steps_;
    std::vector<double> fromSizes_;  // the looks the dots change from
    std::vector<QColor> fromColors_;
    double t_ = 1;
    QVariantAnimation* change_;
};

// Three stars: the earned ones filled. When animated, earned star i grows
// from nothing to full size with an elastic curve over 300 + 200 i ms each
// time a result is shown.
class StarsRow : public QWidget {
public:
    explicit StarsRow(int size = 20, bool animated = false, QWidget* parent = nullptr);
    // Restarts the growth when the count changes or `again` is set.
    void set(int stars, bool again = false);
    int stars() const { return stars_; }
    // 0..1 (overshooting on the way) while star i grows; 1 once grown.
    double starScale(int i) const { return scale_[size_t(i)]; }
    QVariantAnimation* growth(int i) const { return grow_[size_t(i)]; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int stars_ = 0;
    int size_;
    std::array<double, 3> scale_{1, 1, 1};
    std::array<QVariantAnimation*, 3> grow_{};
};

// A pill with an emoji and a value.
class StatChip : public QWidget {
public:
    explicit StatChip(QString emoji, QWidget* parent = nullptr);
    void set(const QString& value, bool dark);
    QString text() const;

private:
    QString emoji_;
    QLabel* label_;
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

// A rounded control with a glyph and a label, accent while active.
QPushButton* makeControlButton(const QString& glyph, const QString& label, QWidget* parent);
void setControlActive(QPushButton* button, bool active);
// A 32-px round control with a glyph and a tooltip.
QPushButton* makeCompactButton(const QString& glyph, const QString& tooltip, QWidget* parent);
void setCompactActive(QPushButton* button, bool active);

}  // namespace md
