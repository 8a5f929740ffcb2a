// Lays its children out in rows of a given number of columns, 12 px apart,
// every cell with a fixed width-to-height ratio; as high as its content, so
// it never scrolls by itself. The columns follow the window's width.
#pragma once
#include <QWidget>
#include <functional>

namespace md {

class RatioGrid : public QWidget {
    Q_OBJECT
public:
    RatioGrid(double widthToHeight, std::function<int(int windowWidth)> columnsFor,
               QWidget* parent = nullptr);
    void addCell(QWidget* cell);
    int columns() const;
    QList<QWidget*> cells() const { return cells_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    void place();

    double ratio_;
    std::function<int(int)> columnsFor_;
    QList<QWidget*> cells_;
};

}  // namespace md
