#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace md::test {

// Counts the resizes a widget is sent.
class ResizeCount : public QObject {
public:
    explicit ResizeCount(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize) ++count;
        return false;
    }
};

}  // namespace md::test
