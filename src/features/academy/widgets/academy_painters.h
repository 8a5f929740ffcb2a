// The two painters of the academy path: the staff lines behind the content
// and the small triangle that points a callout at its node.
#pragma once
#include <QColor>
#include <QPainter>
#include <QWidget>

namespace md {

// Groups of five lines 7 apart, the first at y = 26, each group 178 lower
// while it starts above the bottom; x from 24 to width - 24.
void paintAcademyStaff(QPainter& p, QSizeF size);
// Top centre, bottom right, bottom left.
void paintTriangle(QPainter& p, QRectF box, const QColor& color);

// The content area's background: cream with the staff lines; never scrolls.
class AcademyStaffBackground : public QWidget {
public:
    explicit AcademyStaffBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace md
