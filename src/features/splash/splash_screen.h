// The first route "/": shows the brand while the sound services start, then
// leads to "/login" or "/library". It does not navigate while an opened file
// is being handled, and removes itself when that file's screen was pushed
// above it.
#pragma once
#include <QVariantAnimation>
#include <QWidget>

namespace md {

class FadingLabel;

class SplashScreen : public QWidget {
public:
    explicit SplashScreen(QWidget* parent = nullptr);
    QString statusText() const;
    bool isReady() const { return ready_; }
    double fadeValue() const { return fade_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void start();
    void leaveAfterFadeIn();
    void leave();
    // Leaves again when shown on top after the busy flag cleared.
    void scheduleRetry();

    QVariantAnimation* ctrl_;
    double fade_ = 0;
    QWidget* content_;
    FadingLabel* status_;
    bool started_ = false;
    bool ready_ = false;
};

}  // namespace md
