// Step 0: the instrument pages ("Band", "Popular", "Others") in a stacked
// widget that slides in 300 ms, moved by the tabs, a mouse drag or the
// wheel, and the several-at-once toggle.
#pragma once
#include <QPointer>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QWidget>
#include <vector>

namespace md {
class OnboardingFlow;
namespace onboarding {
class ChoiceCard;

class InstrumentStep final : public QWidget {
    Q_OBJECT
public:
    InstrumentStep(OnboardingFlow* flow, QWidget* parent = nullptr);
    void refresh();
    // Slides to a page; the flow learns of it once the slide has settled.
    void goToPage(int page);
    QStackedWidget* pages() const { return stack_; }
    ChoiceCard* cardFor(const QString& name) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OnboardingFlow* flow_;
    QWidget* tabs_ = nullptr;
    std::vector<QWidget*> tabButtons_;
    QStackedWidget* stack_ = nullptr;
    std::vector<ChoiceCard*> cards_;
    ChoiceCard* multi_ = nullptr;
    QPointer<QPropertyAnimation> slideOut_, slideIn_;
    double dragStartX_ = -1;
    qint64 lastWheelMs_ = 0;
};

}  // namespace onboarding
}  // namespace md
