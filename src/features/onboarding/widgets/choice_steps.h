// The views of the choice steps: the coach (step 4) with its greeting and
// XP panel, the daily goal (5), the coin stake (6), the app blocker (7) and
// the ready card (8), and the coach's speech row of steps 5 to 7.
#pragma once
#include <QWidget>
#include <vector>

#include "features/onboarding/data/onboarding_catalog.h"

namespace md {
class OnboardingFlow;
namespace onboarding {
class ChoiceCard;

// The coach's face beside a speech bubble whose tail points at it.
class MascotSpeechRow final : public QWidget {
public:
    MascotSpeechRow(OnboardingFlow* flow, QString text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    int heightForWidth(int w) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRectF bubbleTextRect(double w) const;
    OnboardingFlow* flow_;
    QString text_;
};

class CoachStep final : public QWidget {
public:
    CoachStep(OnboardingFlow* flow, QWidget* parent = nullptr);
    QRectF coachCardRect(int index) const;
    QRectF xpPanelRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    OnboardingFlow* flow_;
};

// Steps 5, 6 and 7: a speech row and a column of cards refreshed from the flow.
class ListStep final : public QWidget {
public:
    enum class Kind { goal, stake, blocker };
    ListStep(OnboardingFlow* flow, Kind kind, QWidget* parent = nullptr);
    void refresh();
    ChoiceCard* card(int index) const { return cards_[size_t(index)]; }
    ChoiceCard* blockerSwitch() const { return blockerSwitch_; }
    QWidget* customRow() const { return customRow_; }

private:
    OnboardingFlow* flow_;
    Kind kind_;
    std::vector<ChoiceCard*> cards_;
    ChoiceCard* blockerSwitch_ = nullptr;
    QWidget* heading_ = nullptr;
    QWidget* customRow_ = nullptr;
    QWidget* minus_ = nullptr;
    QWidget* plus_ = nullptr;
    QWidget* amount_ = nullptr;
};

class ReadyStep final : public QWidget {
public:
    explicit ReadyStep(ReadyDetails details, QWidget* parent = nullptr);
    const ReadyDetails& details() const { return details_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ReadyDetails details_;
};

}  // namespace onboarding
}  // namespace md
