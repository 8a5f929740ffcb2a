/*
 * Adapts a PlaybackNotifier to NowPlayingSource: reads and commands go straight to the notifier,
 * while its change signal is passed on only when isPlaying or bpm differs from the copy held here.
 * The notifier is held by reference, so it must outlive the returned object.
 */
#include "features/playback/widgets/now_playing_source.h"

#include "features/playback/playback_notifier.h"

namespace md {
namespace {

class SchedulerSource final : public NowPlayingSource {
public:
    explicit SchedulerSource(PlaybackNotifier& p) : p_(p), playing_(p.state().isPlaying), bpm_(p.state().bpm) {
        // The footer rebuilds only on the two values it shows.
        connect(&p_, &NotifierBase::changed, this, [this] {
            if (p_.state().isPlaying == playing_ && p_.state().bpm == bpm_) return;
            // Stored before the emit, so a slot that triggers another change is compared with the
            // new values.
            playing_ = p_.state().isPlaying;
            bpm_ = p_.state().bpm;
            Q_EMIT changed();
        });
    }
    bool isPlaying() const override { return p_.state().isPlaying; }
    int bpm() const override { return p_.state().bpm; }
    void play() override { p_.play(); }
    void pause() override { p_.pause(); }

private:
    PlaybackNotifier& p_;
    bool playing_;
    int bpm_;
};

}  // namespace

std::shared_ptr<NowPlayingSource> makeNowPlayingSource(PlaybackNotifier& playback) {
    return std::make_shared<SchedulerSource>(playback);
}

}  // namespace md
