/*
 * Adapts the sign-in, recognition and playback services to the small source interfaces that the
 * shell reads. Each adapter holds a reference to its service and reads the values from it on
 * demand, so the service must outlive the adapter. The recognition and playback adapters also pass
 * on their service's changed signal, the playback one only after filtering it.
 */
#include "app/shell_sources.h"

#include "features/auth/auth_service.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/playback/playback_notifier.h"

namespace md {
namespace {

class AuthUserSource final : public CurrentUserSource {
public:
    explicit AuthUserSource(AuthService& auth) : auth_(auth) {}
    std::optional<ShellAccount> currentUser() const override {
        const auto user = auth_.currentUser();
        if (!user) return std::nullopt;
        return ShellAccount{user->isAnonymous, user->displayName, user->email};
    }

private:
    AuthService& auth_;
};

class OmrScoreSource final : public CurrentScoreSource {
public:
    explicit OmrScoreSource(OmrNotifier& omr) : omr_(omr) {
        connect(&omr_, &NotifierBase::changed, this, &CurrentScoreSource::changed);
    }
    std::optional<CurrentScore> currentScore() const override {
        // hasResult() has to be asked first, because the result is dereferenced to copy its id and
        // hash.
        const OmrState& s = omr_.state();
        if (!s.hasResult()) return std::nullopt;
        return CurrentScore{s.result->id, s.result->hash};
    }

private:
    OmrNotifier& omr_;
};

class SchedulerSource final : public NowPlayingSource {
public:
    // playing_ and bpm_ hold the values last signalled and serve only the comparison below; the
    // getters read the live state. They start from the present state, so a first notification that
    // changes neither is dropped.
    explicit SchedulerSource(PlaybackNotifier& p) : p_(p), playing_(p.state().isPlaying), bpm_(p.state().bpm) {
        // The footer rebuilds only on the two values it shows.
        connect(&p_, &NotifierBase::changed, this, [this] {
            if (p_.state().isPlaying == playing_ && p_.state().bpm == bpm_) return;
            // Stored before the signal goes out, so a notification caused by a listener is
            // compared with the new values.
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

std::shared_ptr<CurrentUserSource> makeCurrentUserSource(AuthService& auth) {
    return std::make_shared<AuthUserSource>(auth);
}

std::shared_ptr<CurrentScoreSource> makeCurrentScoreSource(OmrNotifier& omr) {
    return std::make_shared<OmrScoreSource>(omr);
}

std::shared_ptr<NowPlayingSource> makeNowPlayingSource(PlaybackNotifier& playback) {
    return std::make_shared<SchedulerSource>(playback);
}

}  // namespace md
