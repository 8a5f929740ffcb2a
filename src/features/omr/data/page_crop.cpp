/*
 * Turns a captured page into the bytes that recognition works on: the picture is offered to the
 * cropper as a file, then the cropped file, or the original bytes after a cancel, goes through
 * preprocessing. Files made on the way sit in a scratch folder owned by the coroutine, so picture
 * data is read into memory before it ends.
 */
#include "features/omr/data/page_crop.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/log.h"
#include "shared/utils/page_image_preprocess.h"
#include "shared/utils/scratch_folders.h"

namespace md {
namespace {

QByteArray readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CropFileError(QStringLiteral("Cannot read the cropped image: ") + file.errorString());
    return file.readAll();
}

void writeWhole(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // write() may only fill QFile's buffer, so flush() brings a failed write to light here, while
    // it can still be reported.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw CropFileError(QStringLiteral("Cannot prepare the image for cropping: ") +
                            file.errorString());
}

}  // namespace

Task<CapturedImage> cropAndPreprocess(CapturedImage image, ImageCropper& cropper) {
    // Removed with everything in it however the step ends, or at quit when it never does.
    ScratchFolder folder(QStringLiteral("crop"));
    if (!folder.isValid()) throw CropFileError(QStringLiteral("No temporary folder for cropping."));
    QString source = image.path;
    if (source.isEmpty() || !QFileInfo(source).isFile()) {
        source = folder.filePath(
            QStringLiteral("crop_tmp_%1.jpg").arg(QDateTime::currentMSecsSinceEpoch()));
        writeWhole(source, image.bytes);
    }
    auto cropping = cropper.crop(source, folder.path());
    const std::optional<QString> cropped = co_await std::move(cropping);
    // A cancelled crop is not an error: the whole picture is preprocessed and the image keeps its
    // path as it came, even an empty one.
    if (!cropped) {
        auto preparing = preprocessImage(image.bytes);
        QByteArray bytes = co_await std::move(preparing);
        co_return CapturedImage{bytes, image.path};
    }
    auto preparing = preprocessImage(readWhole(*cropped));
    QByteArray bytes = co_await std::move(preparing);
    co_return CapturedImage{bytes, *cropped};
}

}  // namespace md
