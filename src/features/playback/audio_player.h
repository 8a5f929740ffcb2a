// The players of a score's recording and stems. A player is disposed by
// destroying it. Only setSource waits (until the file is decoded and ready);
// it throws when the file cannot be used.
#pragma once
#include <QString>
#include <functional>
#include <memory>

#include "core/async.h"

namespace md {

class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;
    virtual Task<> setSource(QString path) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;  // pauses and returns to 0
    virtual void seek(qint64 ms) = 0;
    virtual void setSpeed(double factor) = 0;
    // Called on the UI thread each time playing reaches the end of the
    // source (not on pause or stop). A player that cannot tell never calls it.
    virtual void setOnCompleted(std::function<void()> callback) { (void)callback; }
    // The source's length once setSource has finished (0 before, or when
    // the player cannot tell) and where playing stands now.
    virtual qint64 durationMs() const { return 0; }
    virtual qint64 positionMs() const { return 0; }
};

// Makes players that share one output, so several can start on the same
// sample: everything done inside atomically() takes effect together.
class AudioPlayerFactory {
public:
    virtual ~AudioPlayerFactory() = default;
    virtual std::unique_ptr<AudioPlayer> create() = 0;
    virtual void atomically(const std::function<void()>& changes) { changes(); }
};

}  // namespace md
