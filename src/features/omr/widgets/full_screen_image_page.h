// One scanned page shown whole on black, zoomable between 0.5 and 4 times,
// pushed over the scanner from its page strip.
#pragma once
#include <QByteArray>
#include <QPixmap>
#include <QWidget>

#include "features/omr/widgets/zoom_pan.h"

namespace md {

class ZoomableImage : public QWidget {
public:
    explicit ZoomableImage(QPixmap pixmap, QWidget* parent = nullptr);
    const ZoomPan& zoom() const { return zoom_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    QPixmap pixmap_;
    ZoomPan zoom_;
    QPointF lastDrag_;
};

class FullScreenImagePage : public QWidget {
public:
    // `number` is 1-based. The back arrow pops the page off the router.
    FullScreenImagePage(const QByteArray& imageBytes, int number, QWidget* parent = nullptr);
    ZoomableImage* image() const { return image_; }

private:
    ZoomableImage* image_;
};

}  // namespace md
