// HEIC pictures for tests, written by libheif's own encoder.
#pragma once
#include <QImage>
#include <QString>

namespace md::test {

// Writes `image` to `path` as HEIC; false when this libheif has no HEVC encoder.
bool writeHeic(const QImage& image, const QString& path);

}  // namespace md::test
