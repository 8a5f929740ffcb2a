// Decoding a downloaded player picture. Only the raster formats an avatar
// comes in are read, each by its own reader chosen from the first bytes:
// no other installed reader (vector formats that inflate, or fetch files
// they name) ever sees the bytes. Safe on any thread.
#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

namespace md {

struct AvatarPicture {
    // A picture is drawn in a circle of a few dozen pixels: larger ones are
    // refused before a pixel is decoded, which bounds what a decode may
    // allocate (the readers' own allocation limit is one for the whole
    // process, and scanned pages need far more).
    static constexpr int kMaxSide = 2048;

    // "png", "jpeg" or "webp" by the file's signature; empty for anything else.
    static QByteArray formatOf(const QByteArray& bytes);
    // The picture, or a null image with *why saying what was refused.
    static QImage decode(const QByteArray& bytes, QString* why = nullptr);
};

}  // namespace md
