// The system media controls, active while background playback is on. The
// handler is registered once at the first enable and kept; a failed
// registration is never retried. Nothing here throws.
#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "core/async.h"
#include "features/playback/media_session.h"

namespace md {

class MediaNotificationService {
public:
    static MediaNotificationService& instance();
    using SessionFactory = std::function<std::unique_ptr<MediaSession>()>;
    explicit MediaNotificationService(SessionFactory factory);
    ~MediaNotificationService();

    void setCallbacks(std::function<void()> onPlay, std::function<void()> onPause,
                      std::function<void()> onStop);
    Task<> enable();
    Task<> disable();
    Task<> update(QString title, bool playing, qint64 positionMs, std::optional<qint64> durationMs);

    MelodriftAudioHandler* handler() const { return handler_.get(); }

private:
    MelodriftAudioHandler* ensureHandler();

    SessionFactory factory_;
    std::unique_ptr<MediaSession> session_;
    std::unique_ptr<MelodriftAudioHandler> handler_;
    bool attempted_ = false;
    std::function<void()> onPlay_, onPause_, onStop_;
};

}  // namespace md
