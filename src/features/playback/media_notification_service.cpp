/*
 * Publishes the current playback to a media session and keeps the handler through which the
 * system's play, pause and stop arrive. The first enable builds both through the factory; update
 * and disable publish only when that has worked. Callbacks given to setCallbacks are merely stored
 * until enable copies them into the handler, so they have to be set before it.
 */
#include "features/playback/media_notification_service.h"

#include "core/errors.h"
#include "core/log.h"
#include "features/playback/mpris_media_session.h"

namespace md {

MediaNotificationService& MediaNotificationService::instance() {
    static MediaNotificationService service(
        [] { return std::unique_ptr<MediaSession>(std::make_unique<MprisMediaSession>()); });
    return service;
}

MediaNotificationService::MediaNotificationService(SessionFactory factory)
    : factory_(std::move(factory)) {}
MediaNotificationService::~MediaNotificationService() = default;

void MediaNotificationService::setCallbacks(std::function<void()> onPlay,
                                            std::function<void()> onPause,
                                            std::function<void()> onStop) {
    onPlay_ = std::move(onPlay);
    onPause_ = std::move(onPause);
    onStop_ = std::move(onStop);
}

MelodriftAudioHandler* MediaNotificationService::ensureHandler() {
    if (handler_ || attempted_) return handler_.get();
    // Set before the factory runs, so an attempt that throws counts too and later calls return
    // null.
    attempted_ = true;
    try {
        auto session = factory_();
        auto handler = std::make_unique<MelodriftAudioHandler>();
        session->registerHandler(handler.get());
        // Stored only after registerHandler has succeeded, so a non-null handler_ implies a
        // non-null session_; update and disable test only the first.
        session_ = std::move(session);
        handler_ = std::move(handler);
    } catch (const std::exception& e) {
        log::write(QStringLiteral("MediaNotification"), QStringLiteral("init failed: ") + errorText(e));
    }
    return handler_.get();
}

Task<> MediaNotificationService::enable() {
    if (auto* h = ensureHandler()) {
        h->onPlay = onPlay_;
        h->onPause = onPause_;
        h->onStop = onStop_;
    }
    co_return;
}

Task<> MediaNotificationService::disable() {
    // Publishes ready = false, which is idle, with no controls; session and handler stay for the
    // next enable.
    if (handler_) session_->publishState(MediaPlaybackInfo{{}, {0, 1}, false, false, 0});
    co_return;
}

Task<> MediaNotificationService::update(QString title, bool playing, qint64 positionMs,
                                        std::optional<qint64> durationMs) {
    if (!handler_) co_return;
    MediaItem item;
    item.id = QStringLiteral("melodrift-current");
    item.title = title.isEmpty() ? QStringLiteral("Melodrift") : title;
    item.artist = QStringLiteral("Melodrift");
    item.durationMs = durationMs;
    session_->publishItem(item);
    MediaPlaybackInfo info;
    info.controls = playing ? QList<MediaControl>{MediaControl::pause, MediaControl::stop}
                            : QList<MediaControl>{MediaControl::play, MediaControl::stop};
    // Positions in the controls list above: 0 is pause or play, 1 is stop.
    info.compactActionIndices = {0, 1};
    info.ready = true;
    info.playing = playing;
    info.positionMs = positionMs;
    session_->publishState(info);
    co_return;
}

}  // namespace md
