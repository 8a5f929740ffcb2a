/*
 * Turns untrusted bytes into an image in steps that each may refuse: the signature picks the
 * format, the reader for that format reports the size, and only a size within the limit leads to
 * decoding pixels.
 */
#include "shared/utils/avatar_picture.h"

#include <QBuffer>
#include <QImageReader>

namespace md {

QByteArray AvatarPicture::formatOf(const QByteArray& bytes) {
    if (bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"))) return QByteArrayLiteral("png");
    if (bytes.startsWith(QByteArrayLiteral("\xff\xd8\xff"))) return QByteArrayLiteral("jpeg");
    // RIFF is a container that WAV files use too, so the form name at bytes 8 to 11 must match as
    // well; the length between them is not looked at.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QByteArrayLiteral("webp");
    return {};
}

QImage AvatarPicture::decode(const QByteArray& bytes, QString* why) {
    const auto refuse = [why](const QString& text) {
        if (why) *why = text;
        return QImage();
    };
    const QByteArray format = formatOf(bytes);
    if (format.isEmpty()) return refuse(QStringLiteral("not a PNG, JPEG or WebP picture"));
    QBuffer buffer;
    // QBuffer accepts new data only while closed, so this precedes open().
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Only the reader of the sniffed format, never one picked by content.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return refuse(
            QStringLiteral("%1 picture without a readable size").arg(QString::fromLatin1(format)));
    // Each side is checked by itself: 2048×2048 passes, 2049×10 is refused.
    if (size.width() > kMaxSide || size.height() > kMaxSide)
        return refuse(QStringLiteral("%1 picture of %2×%3 is larger than %4×%4")
                          .arg(QString::fromLatin1(format))
                          .arg(size.width())
                          .arg(size.height())
                          .arg(kMaxSide));
    QImage image = reader.read();
    if (image.isNull())
        return refuse(QStringLiteral("%1 picture could not be decoded: %2")
                          .arg(QString::fromLatin1(format), reader.errorString()));
    return image;
}

}  // namespace md
