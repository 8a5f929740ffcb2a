// A painted widget that runs an action when clicked (press and release
// inside it) or, once Tab reached it, on Space or Enter. Subclasses paint;
// a null action makes it inert.
#pragma once
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <functional>

namespace md {

class Tappable : public QWidget {
public:
    explicit Tappable(QWidget* parent = nullptr) : QWidget(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    std::function<void()> onTap;
    // Runs the action as a click would (tests, keyboard).
    void tap() {
        if (onTap) onTap();
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const bool press =
            e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (press && onTap && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!e->isAutoRepeat()) tap();
            e->accept();
            return;
        }
        QWidget::keyPressEvent(e);
    }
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
