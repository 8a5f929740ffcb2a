// Explains why reminders need the notification permission before the system
// asks for it: the maestro speaks, a mock of the system's alert points at
// "Allow", and two choices follow. Shown over the calling window; clicks
// outside the card do nothing.
#pragma once
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include "core/async.h"

namespace md {

class NotificationPermissionPrompt final : public QWidget {
    Q_OBJECT
public:
    // init runs when "Set Reminders" is chosen (the notification service's).
    NotificationPermissionPrompt(QWidget* window, std::function<Task<>()> init);

    // 0..15 px: how far the arrow under "Allow" has risen.
    double arrowOffset() const;
    QVariantAnimation* arrowAnimation() { return &arrow_; }
    // 0..1 while opening or closing, 1 when shown.
    void setTransition(double value);
    // Choices are taken only once the opening transition has ended.
    bool fullyShown() const { return transition_ >= 1.0; }
    QRectF cardRect() const;
    QRectF setRemindersRect() const;
    QRectF maybeLaterRect() const;
    QRectF mockAllowRect() const;

signals:
    void finished(bool result);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Task<> chooseSetReminders();
    void layoutCard();

    std::function<Task<>()> init_;
    QVariantAnimation arrow_;
    double transition_ = 0.0;
    bool busy_ = false;
    bool done_ = false;
    double cardHeight_ = 0;
    double bubbleHeight_ = 0;
};

// Opens the prompt over context's window; true after "Set Reminders", false
// after "Maybe Later" or when it ends without a choice.
Task<bool> showNotificationPermissionPrompt(QWidget* context, std::function<Task<>()> init = {});

}  // namespace md
