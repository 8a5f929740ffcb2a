// The veil shown while files are dragged over the window.
#pragma once
#include <QWidget>

namespace md {
class DropOverlay : public QWidget {
public:
    explicit DropOverlay(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};
}  // namespace md
