// Faint staves behind the practice path: five lines 9 apart, one staff every
// 186 from y = 26, inset 24 at both ends. Fixed: the path scrolls over it.
#pragma once
#include <QPainter>
#include <QSize>
#include <QWidget>

namespace md {

void paintStaff(QPainter& p, QSize size);

class StaffBackground : public QWidget {
public:
    explicit StaffBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace md
