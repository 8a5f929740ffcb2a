// The operating system's audio session. On the desktop it is the default
// audio output, followed by AudioOutputFollower: the output in use going
// away or another default pauses playback as a noisy output does. There is
// no interruption source. Nothing here throws.
#pragma once
#include <QObject>
#include <functional>
#include <memory>

#include "core/async.h"

namespace md {

// Events of a platform audio session.
class AudioSessionEvents : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void interruption(bool began);
    void becomingNoisy();
};

class AudioSessionService {
public:
    static AudioSessionService& instance();
    // The factory yields the platform session and may throw; without one
    // (an empty factory, or one yielding none) nothing is configured.
    using SessionFactory = std::function<std::unique_ptr<AudioSessionEvents>()>;
    explicit AudioSessionService(SessionFactory factory = {});
    ~AudioSessionService();

    Task<> init();
    Task<bool> activate();
    bool isConfigured() const { return configured_; }
    void setCallbacks(std::function<void()> onPause, std::function<bool()> isPlaying);

private:
    SessionFactory factory_;
    std::unique_ptr<AudioSessionEvents> session_;
    bool configured_ = false;
    std::function<void()> onPause_;
    std::function<bool()> isPlaying_;
};

}  // namespace md
