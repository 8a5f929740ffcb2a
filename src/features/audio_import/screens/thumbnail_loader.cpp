/*
 * Builds loaders that start a detached fetch for a url and pass the image to a callback.
 */
#include "features/audio_import/screens/thumbnail_loader.h"

#include <QPointer>

#include "core/async.h"
#include "shared/utils/avatar_images.h"

namespace md {

namespace {

// By-value parameters keep pictures and done alive in the coroutine frame after the loader has
// returned.
Task<> fetch(std::shared_ptr<AvatarImages> pictures, QString url, QPointer<QObject> context,
             std::function<void(QImage)> done) {
    QImage image = co_await pictures->load(std::move(url));
    // The QPointer is null once the context is destroyed, so done is skipped after the wait.
    if (context) done(std::move(image));
}

}  // namespace

ThumbnailLoader thumbnailLoader(std::shared_ptr<AvatarImages> pictures) {
    return [pictures](QString url, QObject* context, std::function<void(QImage)> done) {
        fireAndForget(fetch(pictures, std::move(url), context, std::move(done)), "AudioImport");
    };
}

ThumbnailLoader defaultThumbnailLoader() {
    return thumbnailLoader(std::make_shared<HttpAvatarImages>(HttpAvatarImages::defaultOptions(),
                                                              QStringLiteral("AudioImport")));
}

}  // namespace md
