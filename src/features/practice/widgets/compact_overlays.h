// The compact landscape layout's overlays on the score area: the top strip
// with the status, instruction, retries and compact controls, the step
// pill above the keyboard, and the feedback card.
#pragma once
#include <QWidget>

#include "features/practice/widgets/session_bars.h"

class QLabel;
class QPushButton;

namespace md {

class CompactTopStrip : public QWidget {
    Q_OBJECT
public:
    CompactTopStrip(SessionActions actions, QWidget* parent = nullptr);
    void refresh(const TrainingState& s);
    QLabel* status() const { return status_; }
    QLabel* instruction() const { return instruction_; }
    QLabel* retries() const { return retries_; }
    QPushButton* voiceButton() const { return voice_; }
    QPushButton* slowerButton() const { return slower_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SessionActions actions_;
    QLabel *status_, *instruction_, *retries_;
    QPushButton *close_, *slower_, *replay_, *skip_, *voice_, *options_;
};

class StepPill : public QWidget {
public:
    explicit StepPill(QWidget* parent = nullptr);
    void refresh(const TrainingState& s);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    StepStrip* strip_;
};

class FeedbackCard : public QWidget {
public:
    explicit FeedbackCard(QWidget* parent = nullptr);
    // Hides itself outside the feedback and reveal phases.
    void refresh(const TrainingState& s);
    QLabel* title() const { return title_; }
    QLabel* detail() const { return detail_; }
    StarsRow* stars() const { return stars_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel *title_, *detail_;
    StarsRow* stars_;
};

}  // namespace md
