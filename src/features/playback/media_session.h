// What the media-controls service publishes and the platform layer (MPRIS on
// the session bus) shows. Commands from the system arrive through the handler.
#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace md {

struct MediaItem {
    QString id;
    QString title;
    QString artist;
    std::optional<qint64> durationMs;
    bool playable = true;
    bool operator==(const MediaItem&) const = default;
};

enum class MediaControl { play, pause, stop };

struct MediaPlaybackInfo {
    QList<MediaControl> controls;
    QList<int> compactActionIndices;
    bool ready = false;  // false: idle
    bool playing = false;
    qint64 positionMs = 0;
    bool operator==(const MediaPlaybackInfo&) const = default;
};

// The registered handler: the system's play, pause and stop reach playback
// through its callbacks.
class MelodriftAudioHandler {
public:
    std::function<void()> onPlay, onPause, onStop;
    void play() { if (onPlay) onPlay(); }
    void pause() { if (onPause) onPause(); }
    void stop() { if (onStop) onStop(); }
};

class MediaSession {
public:
    virtual ~MediaSession() = default;
    // Makes the handler reachable by the system; throws when it cannot.
    virtual void registerHandler(MelodriftAudioHandler* handler) = 0;
    virtual void publishItem(const MediaItem& item) = 0;
    virtual void publishState(const MediaPlaybackInfo& info) = 0;
};

}  // namespace md
