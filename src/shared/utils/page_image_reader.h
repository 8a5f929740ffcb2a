// Reads the pictures a user picks as pages: what Qt's image readers decode,
// and HEIC photos (which they do not) through libheif. EXIF and HEIF
// rotations are applied, so a page comes upright.
#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

namespace md {

// A null image when the bytes are no picture that can be read.
QImage readPageImage(const QByteArray& bytes);
// The file's picture; a null image when it cannot be read.
QImage readPageImageFile(const QString& path);

// Whether the bytes start like a HEIF file (an "ftyp" box of a HEIF brand).
bool looksLikeHeif(const QByteArray& bytes);

}  // namespace md
