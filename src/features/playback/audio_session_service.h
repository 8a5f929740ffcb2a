// The operating system's audio session. Linux has no interruption source, so
// by default the session has no events; a source handed in (tests, a future
// platform) drives the reactions. Nothing here throws.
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
    // The factory yields the platform session (none on Linux) and may throw.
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
