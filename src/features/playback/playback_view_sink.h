// What playback drives of the score viewer. The integrator adapts the
// viewer's notifier to this; playback asks for it at each use and keeps no
// state of the viewer's.
#pragma once
#include <QString>

namespace md {

// The viewer's three modes, in the viewer's order.
enum class PlaybackViewMode { score, combined, roll };

class PlaybackViewSink {
public:
    virtual ~PlaybackViewSink() = default;
    virtual PlaybackViewMode viewMode() const = 0;
    // The viewer's title ("Untitled Score" when the score has none).
    virtual QString scoreTitle() const = 0;
    virtual void setCursor(int measureIndex, int stepIndex) = 0;
    virtual void highlightKey(int midi, bool on) = 0;
    virtual void resetViewSilent() = 0;
    virtual void setTranspose(int semitones) = 0;
    // A note for the user about the open score (shown where warnings go).
    virtual void tellUser(const QString& message) { (void)message; }
};

}  // namespace md
