// The system's media controls and the choice to play on in the background.
#include "features/playback/playback_notifier.h"

#include <cmath>
#include <utility>

#include "core/async.h"
#include "core/errors.h"
#include "features/playback/media_notification_service.h"
#include "features/playback/playback_notifier_internal.h"

namespace md {

using playback_internal::say;

// Title, position and duration are taken when this is called, before any wait. Does nothing while
// background playback is off.
void PlaybackNotifier::syncMediaNotification() {
    if (!backgroundPlayback_ || !deps_.media) return;
    const QString title = sink_ ? sink_->scoreTitle() : QString();
    const qint64 position = std::llround(currentPositionSeconds() * 1000.0);
    std::optional<qint64> duration;
    if (!events_.empty()) {
        const double end = events_.back().start + events_.back().duration;
        // An end at zero or below leaves the duration unset instead of sending a length of 0.
        if (end > 0) duration = std::llround(end * 1000.0);
    }
    // Everything is passed as a parameter, not captured: the lambda object is gone once this
    // function returns, while parameters live on in the coroutine's frame.
    auto run = [](PlaybackNotifier* self, std::weak_ptr<int> alive, MediaNotificationService* media,
                  QString title, qint64 position, std::optional<qint64> duration) -> Task<> {
        auto enable = media->enable();
        co_await std::move(enable);
        // The notifier may have been destroyed during the wait, and self is used next.
        if (alive.expired()) co_return;
        // The playing flag as it is now, so the last update wins.
        auto publish = media->update(title, self->state().isPlaying, position, duration);
        co_await std::move(publish);
    };
    fireAndForget(run(this, alive_, deps_.media, title, position, duration), "MediaNotification");
}

Task<> PlaybackNotifier::setBackgroundPlayback(bool enabled) {
    if (enabled == backgroundPlayback_) co_return;
    // Set before the first wait, so a repeated call with the same value returns at once even while
    // the choice is still being stored.
    backgroundPlayback_ = enabled;
    if (deps_.writePref) {
        try {
            auto write = deps_.writePref(QStringLiteral("background_playback_enabled"), enabled);
            co_await std::move(write);
        } catch (const std::exception& e) {
            // A failed write is only logged; the choice still applies to the running player.
            say(QStringLiteral("could not store background playback: ") + errorText(e));
        }
    }
    update([enabled](PlaybackState& s) { s.backgroundPlaybackEnabled = enabled; });
    if (!deps_.media) co_return;
    if (enabled) {
        auto enable = deps_.media->enable();
        co_await std::move(enable);
        // Publishes at once, so the controls show the current score without waiting for the next
        // playback change.
        syncMediaNotification();
    } else {
        auto disable = deps_.media->disable();
        co_await std::move(disable);
    }
}

}  // namespace md
