/*
 * Turns the sign-in, recognition and playback services into the small sources the shell reads. A
 * source announces changes through its own signal, and the shell then asks it for the current
 * value; photos are instead loaded on request. The sources keep references to the services, which
 * must therefore outlive them.
 */
#include "app/shell_feeds.h"

#include "core/log.h"
#include "features/auth/auth_service.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/playback/playback_notifier.h"
#include "shared/utils/avatar_images.h"

namespace md {
namespace {

class AuthUserSource final : public CurrentUserSource {
public:
    explicit AuthUserSource(AuthService& auth) : auth_(auth) {
        // The back end is looked up once, here. Without one, currentUser still asks the service,
        // but no change signal is ever sent.
        if (AuthBackend* backend = auth_.backend())
            connect(backend, &AuthBackend::authStateChanged, this, &CurrentUserSource::changed);
        else
            log::write(QStringLiteral("Shell"), QStringLiteral("no sign-in back end: the account footer shows a guest"));
    }
    std::optional<ShellAccount> currentUser() const override {
        const auto user = auth_.currentUser();
        if (!user) return std::nullopt;
        return ShellAccount{user->isAnonymous, user->displayName, user->email, user->photoUrl};
    }

private:
    AuthService& auth_;
};

// Every shell builds a new footer: a photo once loaded is kept for its
// address, so a route change costs no download.
class CachedAccountPhotos final : public AccountPhotoSource {
public:
    explicit CachedAccountPhotos(std::shared_ptr<AvatarImages> images) : images_(std::move(images)) {}
    Task<QImage> load(QString url) override {
        // One photo is kept, so loading A, then B, then A again downloads A twice. A null photo
        // never counts as a hit.
        if (url == url_ && !photo_.isNull()) co_return photo_;
        auto loading = images_->load(url);
        QImage image = co_await std::move(loading);
        // Address and photo are stored together after the download, so they always match. A failed
        // load leaves the earlier photo in place and is tried again on the next call.
        if (!image.isNull()) {
            url_ = url;
            photo_ = image;
        }
        co_return image;
    }

private:
    std::shared_ptr<AvatarImages> images_;
    QString url_;
    QImage photo_;
};

class OmrScoreSource final : public CurrentScoreSource {
public:
    explicit OmrScoreSource(OmrNotifier& omr) : omr_(omr) {
        connect(&omr_, &NotifierBase::changed, this, &CurrentScoreSource::changed);
    }
    std::optional<CurrentScore> currentScore() const override {
        const OmrState& s = omr_.state();
        // The result is read only after this check; until recognition has one, the shell is told
        // there is no current score.
        if (!s.hasResult()) return std::nullopt;
        return CurrentScore{s.result->id, s.result->hash};
    }

private:
    OmrNotifier& omr_;
};

class SchedulerSource final : public NowPlayingSource {
public:
    explicit SchedulerSource(PlaybackNotifier& p) : p_(p), playing_(p.state().isPlaying), bpm_(p.state().bpm) {
        // The footer rebuilds only on the two values it shows.
        connect(&p_, &NotifierBase::changed, this, [this] {
            // Other playback changes stop here: a cursor move at 120 bpm sends nothing, a change
            // from 120 to 90 sends one signal. The new values are stored before the signal, so a
            // change made by a listener is compared with them.
            if (p_.state().isPlaying == playing_ && p_.state().bpm == bpm_) return;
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

std::shared_ptr<AccountPhotoSource> makeAccountPhotoSource(std::shared_ptr<AvatarImages> images) {
    return std::make_shared<CachedAccountPhotos>(std::move(images));
}

std::shared_ptr<CurrentScoreSource> makeCurrentScoreSource(OmrNotifier& omr) {
    return std::make_shared<OmrScoreSource>(omr);
}

std::shared_ptr<NowPlayingSource> makeNowPlayingSource(PlaybackNotifier& playback) {
    return std::make_shared<SchedulerSource>(playback);
}

}  // namespace md
