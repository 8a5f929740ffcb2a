// The sign-in screen of "/login": Google, Apple, or going on without an
// account ("Skip"). In link mode (route argument "link") it closes with true
// after a sign-in, or with false on "Not now".
#pragma once
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "core/async.h"

namespace md {

class Spinner;

class LoginScreen : public QWidget {
public:
    explicit LoginScreen(bool linkMode, QWidget* parent = nullptr);
    bool linkMode() const { return linkMode_; }
    bool isBusy() const { return busy_; }
    QPushButton* googleButton() const { return google_; }
    QPushButton* appleButton() const { return apple_; }
    // "Skip" in normal mode, "Not now" in link mode.
    QPushButton* cornerButton() const { return corner_; }

    // One sign-in action: true when a user credential came back, false when
    // the user cancelled. Ignored while another action runs.
    // `withAccount`: a Google or Apple sign-in, whose failure names the way
    // on without an account.
    Task<> run(std::function<Task<bool>()> action, bool withAccount = false);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void setBusy(bool busy);

    bool linkMode_;
    bool busy_ = false;
    QPushButton* google_;
    QPushButton* apple_;
    QPushButton* corner_;
    Spinner* spinner_;
    QWidget* column_;
};

}  // namespace md
