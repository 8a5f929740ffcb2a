// The first-run flow of "/onboarding": a header, the step's content in a
// card that cross-fades when its content changes, the progress dots, the
// step's title and text, and the primary button; two columns from 800 wide.
#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "features/onboarding/providers/onboarding_flow.h"

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace md {

class CrossFadeButton;
class LabelCrossFade;

class OnboardingScreen final : public QWidget {
    Q_OBJECT
public:
    // The application's services.
    explicit OnboardingScreen(QWidget* parent = nullptr);
    // Tests hand their own clock, fakes and hand-over.
    OnboardingScreen(OnboardingFlowDeps deps, QWidget* parent);
    ~OnboardingScreen() override;

    OnboardingFlow& flow() { return *flow_; }
    bool isTwoColumn() const { return twoColumn_; }
    QString contentKey() const { return contentKey_; }
    QWidget* content() const { return content_; }
    CrossFadeButton* primaryButton() const { return button_; }
    QPushButton* backButton() const { return back_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* textLabel() const { return text_; }
    // The cross-fades of the title and text (300 ms) and of the button's label (200 ms).
    LabelCrossFade* titleFade() const { return titleFade_; }
    LabelCrossFade* textFade() const { return textFade_; }
    QRect cardGeometry() const;

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void build();
    void refresh();
    void layoutFrame();
    QString keyForState() const;
    QWidget* makeContent(const QString& key);

    std::unique_ptr<OnboardingFlow> flow_;
    QWidget* header_ = nullptr;
    QPushButton* back_ = nullptr;
    QWidget* card_ = nullptr;
    QPointer<QWidget> content_;
    QString contentKey_;
    QWidget* dots_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
    CrossFadeButton* button_ = nullptr;
    LabelCrossFade* titleFade_ = nullptr;
    LabelCrossFade* textFade_ = nullptr;
    QVariantAnimation* fade_ = nullptr;
    bool twoColumn_ = false;
    int shownStep_ = -1;
};

}  // namespace md
