// A painted widget that runs an action when clicked (press and release
// inside it). Subclasses paint; a null action makes it inert.
#pragma once
#include <QMouseEvent>
#include <QWidget>
#include <functional>

namespace md {

class Tappable : public QWidget {
public:
    explicit Tappable(QWidget* parent = nullptr) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }
    std::function<void()> onTap;
    // Runs the action as a click would (tests, keyboard).
    void tap() {
        if (onTap) onTap();
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        pressed_ = e->button() == Qt::LeftButton;
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const bool inside = rect().contains(e->position().toPoint());
        if (pressed_ && inside && e->button() == Qt::LeftButton) tap();
        pressed_ = false;
        e->accept();
    }

private:
    bool pressed_ = false;
};

}  // namespace md
