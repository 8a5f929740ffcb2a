// The track picker's thumbnails. Their addresses come from a search answer,
// so they are fetched and decoded as players' pictures are: https only, no
// credentials, a size cap and a deadline, raster formats only, decoded off
// the window's thread.
#pragma once
#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace md {

class AvatarImages;

// Fetches a thumbnail; calls back with a null image when it cannot.
using ThumbnailLoader =
    std::function<void(QString url, QObject* context, std::function<void(QImage)> done)>;

// Thumbnails from `pictures`; no call back once `context` is gone.
ThumbnailLoader thumbnailLoader(std::shared_ptr<AvatarImages> pictures);
// The loader the screen uses unless it is given one.
ThumbnailLoader defaultThumbnailLoader();

}  // namespace md
