/*
 * Lays out child widgets in equal cells whose height follows from their width. The column count is
 * asked for afresh on each pass, and the same cell arithmetic serves both the height reported to
 * the parent layout and the geometry set on the children, so the two must change together. Adding
 * a cell, a resize and being shown each place the cells again.
 */
#include "features/discover/widgets/ratio_grid.h"

#include <QEvent>
#include <cmath>

namespace md {
namespace {
constexpr int kGap = 12;
}

RatioGrid::RatioGrid(double widthToHeight, std::function<int(int)> columnsFor, QWidget* parent)
    : QWidget(parent), ratio_(widthToHeight), columnsFor_(std::move(columnsFor)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RatioGrid::addCell(QWidget* cell) {
    cell->setParent(this);
    cells_.append(cell);
    cell->show();
    updateGeometry();
    place();
}

int RatioGrid::columns() const {
    // Held to at least one, because the layout code divides by it.
    return std::max(1, columnsFor_(window()->width()));
}

int RatioGrid::heightForWidth(int width) const {
    if (cells_.isEmpty()) return 0;
    const int cols = columns();
    const double cellWidth = double(width - kGap * (cols - 1)) / cols;
    // Rounds up so that a part-filled last row counts: 7 cells in 3 columns give (7 + 2) / 3 = 3
    // rows.
    const int rows = int((cells_.size() + cols - 1) / cols);
    return int(std::ceil(rows * (cellWidth / ratio_) + (rows - 1) * kGap));
}

QSize RatioGrid::sizeHint() const {
    return {width(), heightForWidth(width())};
}

void RatioGrid::resizeEvent(QResizeEvent*) {
    place();
    if (height() != heightForWidth(width())) updateGeometry();
}

bool RatioGrid::event(QEvent* e) {
    if (e->type() == QEvent::Show) place();
    return QWidget::event(e);
}

void RatioGrid::place() {
    const int cols = columns();
    const double cellWidth = double(width() - kGap * (cols - 1)) / cols;
    const double cellHeight = cellWidth / ratio_;
    for (int i = 0; i < cells_.size(); ++i) {
        const int row = i / cols;
        const int col = i % cols;
        const double x = col * (cellWidth + kGap);
        const double y = row * (cellHeight + kGap);
        // Each position is rounded from its exact value, so rounding errors do not add up along a
        // row.
        cells_[i]->setGeometry(
            QRect(QPoint(int(std::round(x)), int(std::round(y))),
                  QSize(int(std::floor(cellWidth)), int(std::floor(cellHeight)))));
    }
}

}  // namespace md
