#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "features/library/data/export_service.h"

namespace md {
namespace {

constexpr double kMarginPoints = 56.69291338582677;  // 2 cm

class PdfBuildError : public AppError {
public:
    using AppError::AppError;
};

}  // namespace

QByteArray buildScorePdf(const QByteArray& jpeg) {
    QImage image;
    if (!image.loadFromData(jpeg) || image.isNull())
        throw PdfBuildError(QStringLiteral("the score image cannot be read"));
    QByteArray pdf;
    QBuffer out(&pdf);
    out.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&out);
        writer.setCreator(QStringLiteral("Melodrift"));
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                        QMarginsF(kMarginPoints, kMarginPoints, kMarginPoints, kMarginPoints),
                        QPageLayout::Point));
        writer.setResolution(300);
        QPainter painter;
        if (!painter.begin(&writer))
            throw PdfBuildError(QStringLiteral("the PDF cannot be started"));
        const QRectF area = writer.pageLayout().paintRectPixels(writer.resolution());
        const QRectF box(0, 0, area.width(), area.height());
        QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.x() + (box.width() - fitted.width()) / 2,
                            box.y() + (box.height() - fitted.height()) / 2, fitted.width(),
                            fitted.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
        painter.end();
    }
    if (pdf.isEmpty()) throw PdfBuildError(QStringLiteral("the PDF is empty"));
    return pdf;
}

}  // namespace md
