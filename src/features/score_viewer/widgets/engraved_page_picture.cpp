#include "features/score_viewer/widgets/engraved_page_picture.h"

#include <QPainter>

#include "features/score_viewer/widgets/viewer_palette.h"

namespace md {

EngravedPagePicture::EngravedPagePicture(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("engraved-page-picture"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void EngravedPagePicture::setPicture(QImage picture) {
    picture_ = std::move(picture);
    update();
}

void EngravedPagePicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The page is transparent: the panel shows through it as under the live page.
    p.fillRect(rect(), ViewerPalette::panel);
    QImage shown = picture_;
    shown.setDevicePixelRatio(devicePixelRatioF());
    p.drawImage(QPointF(0, 0), shown);
}

}  // namespace md
