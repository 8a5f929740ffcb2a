// A row wider than its place (chips, cards) that scrolls sideways with no
// scroll bar of its own: a sideways wheel or swipe moves it, an upright
// wheel goes on to the page around it.
#pragma once
#include <QScrollArea>

namespace md {

class HorizontalStrip : public QScrollArea {
public:
    explicit HorizontalStrip(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* e) override;
};

}  // namespace md
