/*
 * Shows one page on black under a title bar and lets the user zoom and drag it. ZoomableImage
 * turns wheel, drag and double-click events into calls on zoom_ and paints the pixmap into the
 * rectangle that zoom_ returns. zoom_ gets the picture and widget sizes from resizeEvent, which Qt
 * sends before the first paint. FullScreenImagePage decodes the bytes, hands over the pixmap and
 * leaves through the router.
 */
#include "features/omr/widgets/full_screen_image_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "core/log.h"
#include "routing/app_router.h"

namespace md {

ZoomableImage::ZoomableImage(QPixmap pixmap, QWidget* parent)
    : QWidget(parent), pixmap_(std::move(pixmap)) {
    setObjectName(QStringLiteral("zoomableImage"));
    setCursor(Qt::OpenHandCursor);
}

void ZoomableImage::resizeEvent(QResizeEvent*) {
    zoom_.setSizes(pixmap_.size(), size());
}

void ZoomableImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // A page that could not be decoded stays plain black.
    if (pixmap_.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(zoom_.imageRect(), pixmap_, pixmap_.rect());
}

void ZoomableImage::wheelEvent(QWheelEvent* event) {
    // A usual wheel notch is 120 and zooms by 1.15; a finer step of 60 gives about 1.07, and a
    // negative one shrinks by the same factor. Sideways scrolling has no y part and is ignored.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    zoom_.zoomBy(std::pow(1.15, steps), event->position());
    update();
}

void ZoomableImage::mousePressEvent(QMouseEvent* event) {
    lastDrag_ = event->position();
}

void ZoomableImage::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    zoom_.panBy(event->position() - lastDrag_);
    // Moved on with every event, so panBy gets only the distance since the last one. Otherwise
    // earlier movement would be added again.
    lastDrag_ = event->position();
    update();
}

void ZoomableImage::mouseDoubleClickEvent(QMouseEvent*) {
    zoom_.reset();
    update();
}

FullScreenImagePage::FullScreenImagePage(const QByteArray& imageBytes, int number, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("FullScreenImagePage"));
    // Filling uses the palette's Window colour, so this flag and the black palette below are both
    // needed for a dark title bar.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    QPixmap pixmap;
    // A failed decode is only logged: the pixmap stays null and the page still opens with its
    // title and back button.
    if (!pixmap.loadFromData(imageBytes))
        log::write(QStringLiteral("Scanner"),
                   QStringLiteral("page %1 could not be decoded for viewing").arg(number));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 16, 0);
    auto* back = new QPushButton(QStringLiteral("←"), bar);
    back->setObjectName(QStringLiteral("back"));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(
        QStringLiteral("QPushButton{color:white;font-size:22px;border:0;padding:8px}"));
    auto* title = new QLabel(QStringLiteral("Page %1").arg(number), bar);
    title->setObjectName(QStringLiteral("title"));
    title->setStyleSheet(QStringLiteral("color:white;font-size:18px;font-weight:600"));
    row->addWidget(back);
    row->addWidget(title, 1);
    column->addWidget(bar);
    image_ = new ZoomableImage(pixmap, this);
    column->addWidget(image_, 1);
    connect(back, &QPushButton::clicked, this, [this] {
        // pop takes the page off the top of the stack, so the test keeps a late second click from
        // closing a different page.
        if (AppRouter::instance().isTop(this)) AppRouter::instance().pop();
    });
}

}  // namespace md
