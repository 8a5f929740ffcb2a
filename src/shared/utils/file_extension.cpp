#include "shared/utils/file_extension.h"

#include <QStringList>

namespace md {

QString extensionOf(const QString& text) {
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? text : text.mid(dot + 1)).toLower();
}

QString fileNameOfPath(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

FileGroup fileGroupOf(const QString& extension) {
    // What the page readers decode (TIFF through the image-formats plugins).
    static const QStringList images{
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("heic"), QStringLiteral("webp"), QStringLiteral("tif"),
        QStringLiteral("tiff"), QStringLiteral("gif"),  QStringLiteral("bmp")};
    static const QStringList scores{QStringLiteral("musicxml"), QStringLiteral("xml"),
                                    QStringLiteral("mxl")};
    static const QStringList audio{QStringLiteral("mp3"), QStringLiteral("wav"),
                                   QStringLiteral("m4a"), QStringLiteral("flac"),
                                   QStringLiteral("aac"), QStringLiteral("ogg")};
    if (images.contains(extension)) return FileGroup::image;
    if (scores.contains(extension)) return FileGroup::score;
    if (audio.contains(extension)) return FileGroup::audio;
    return FileGroup::other;
}

}  // namespace md
