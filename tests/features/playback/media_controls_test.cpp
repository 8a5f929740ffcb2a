// Media controls and the audio session as playback drives them, over a fake
// media session and an injected session event source.
#include <gtest/gtest.h>

#include "core/errors.h"
#include "features/playback/audio_output_follower.h"
#include "features/playback/audio_session_service.h"
#include "features/playback/media_notification_service.h"
#include "playback_fixture.h"
#include "support/test_support.h"

namespace md::test {
namespace {

// Everything it is told goes into a Shared block the test also holds. The service owns the session
// through a unique_ptr, so the tests read the recorded items and states from that block, not from
// the session.
struct FakeSession : MediaSession {
    struct Shared {
        // Not owned. Stays null until a session has been made and a handler registered on it, so
        // the tests press its buttons only after background playback was turned on.
        MelodriftAudioHandler* handler = nullptr;
        std::vector<MediaItem> items;
        std::vector<MediaPlaybackInfo> states;
    };
    std::shared_ptr<Shared> shared;
    explicit FakeSession(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
    void registerHandler(MelodriftAudioHandler* h) override { shared->handler = h; }
    void publishItem(const MediaItem& item) override { shared->items.push_back(item); }
    void publishState(const MediaPlaybackInfo& info) override { shared->states.push_back(info); }
};

// A loaded playback rig wired to a real MediaNotificationService over the fake session. Member
// order matters: the rig's deps hold the address of `media`, so `rig` is declared last and
// destroyed first. The session factory captures `this`, so a MediaRig must stay where it was
// built.
struct MediaRig {
    std::shared_ptr<FakeSession::Shared> session = std::make_shared<FakeSession::Shared>();
    int registrations = 0;
    bool failRegistration = false;
    MediaNotificationService media{[this]() -> std::unique_ptr<MediaSession> {
        // Counted before the throw, so a failed attempt counts as well; the retry test relies on
        // that.
        ++registrations;
        if (failRegistration) throw AppError(QStringLiteral("no bus"));
        return std::make_unique<FakeSession>(session);
    }};
    std::unique_ptr<Rig> rig;
    MediaRig() {
        PlaybackDeps deps;
        deps.media = &media;
        // Two notes, at 0.0 s and 5.0 s, each 0.4 s long. The last one ends at 5.0 + 0.4 = 5.4 s,
        // which is where the 5400 ms duration expected below comes from.
        rig = std::make_unique<Rig>(std::vector<Row>{{0.0, 0.4, 60, 0, 0}, {5.0, 0.4, 62, 1, 0}}, 120, std::move(deps));
        rig->load();
    }
    PlaybackNotifier& n() { return rig->n(); }
};

// Walks one service through off, on, off and on again. The session is made the first time the
// setting is turned on and then kept: turning it off only publishes an idle state, and turning it
// on again must not register a second time.
TEST(MediaControls, FollowPlayAndPauseOnlyWhileBackgroundPlaybackIsOn) {
    MediaRig m;
    m.n().play();
    m.n().stop();
    EXPECT_EQ(m.registrations, 0);  // off: nothing registered

    run(m.n().setBackgroundPlayback(true));
    EXPECT_EQ(m.rig->prefs["background_playback_enabled"], QVariant(true));
    EXPECT_TRUE(m.n().state().backgroundPlaybackEnabled);
    ASSERT_EQ(m.registrations, 1);
    ASSERT_FALSE(m.session->items.empty());
    // A copy, since later publishing grows the vector and could leave a reference into it
    // dangling.
    const MediaItem item = m.session->items.back();
    EXPECT_EQ(item.id, "melodrift-current");
    EXPECT_EQ(item.title, "Melodrift");  // the viewer's title is empty
    EXPECT_EQ(item.artist, "Melodrift");
    EXPECT_EQ(item.durationMs, std::optional<qint64>(5400));

    m.rig->sink->title = QStringLiteral("Gymnopédie");
    m.n().play();
    EXPECT_EQ(m.session->items.back().title, "Gymnopédie");
    EXPECT_TRUE(m.session->states.back().playing);
    EXPECT_EQ(m.session->states.back().controls, (QList<MediaControl>{MediaControl::pause, MediaControl::stop}));
    // The rig's clock moves only when told, so the paused position can be compared exactly: 1234
    // ms advanced, 1234 ms published.
    m.rig->clock->advance(1234);
    m.n().pause();
    const MediaPlaybackInfo paused = m.session->states.back();
    EXPECT_FALSE(paused.playing);
    EXPECT_EQ(paused.positionMs, 1234);
    EXPECT_EQ(paused.controls, (QList<MediaControl>{MediaControl::play, MediaControl::stop}));
    // Indices into `controls` above: 0 is play and 1 is stop, so the compact view shows both.
    EXPECT_EQ(paused.compactActionIndices, (QList<int>{0, 1}));

    // The system's buttons reach the scheduler.
    m.session->handler->play();
    EXPECT_TRUE(m.n().state().isPlaying);
    m.session->handler->stop();
    EXPECT_FALSE(m.n().state().isPlaying);
    EXPECT_EQ(m.n().currentPositionSeconds(), 0.0);

    // Off: the handler stays, the state shows idle without controls.
    run(m.n().setBackgroundPlayback(false));
    EXPECT_FALSE(m.session->states.back().ready);
    EXPECT_TRUE(m.session->states.back().controls.isEmpty());
    // Counted after the idle state went out. Playing while the setting is off must leave the count
    // unchanged, or the system would show controls the user turned off.
    const size_t published = m.session->states.size();
    m.n().play();
    EXPECT_EQ(m.session->states.size(), published);
    m.n().pause();
    run(m.n().setBackgroundPlayback(true));
    EXPECT_TRUE(m.session->states.back().ready);
    EXPECT_EQ(m.registrations, 1);
}

TEST(MediaControls, TheEndOfPlaybackIsPublished) {
    MediaRig m;
    run(m.n().setBackgroundPlayback(true));
    m.n().play();
    // 6000 ms is past the 5.4 s end of the last note, so playback stops by itself. The stop has to
    // be published without a call from the test, with the position back at 0.
    m.rig->clock->advance(6000);
    EXPECT_FALSE(m.n().state().isPlaying);
    EXPECT_FALSE(m.session->states.back().playing);
    EXPECT_EQ(m.session->states.back().positionMs, 0);
}

// The factory throws on the first attempt. The error is logged, not passed on to the caller, and
// the service remembers it, so later plays and pauses do not try the bus again.
TEST(MediaControls, AFailedRegistrationIsNotRetried) {
    MediaRig m;
    m.failRegistration = true;
    LogCapture logs;
    run(m.n().setBackgroundPlayback(true));
    EXPECT_TRUE(logs.contains("[MediaNotification] init failed: no bus"));
    m.n().play();
    m.n().pause();
    // Goes straight to the service, past the notifier, to show that it is the service itself that
    // holds back from a second attempt.
    run(m.media.update(QStringLiteral("x"), true, 0, std::nullopt));
    EXPECT_EQ(m.registrations, 1);
    EXPECT_TRUE(m.session->items.empty());
}

TEST(MediaControls, BackgroundPlaybackIsReadFromThePreferenceAtCreation) {
    PlaybackDeps direct;
    direct.readPref = [](const QString& key) {
        return key == "background_playback_enabled" ? QVariant(true) : QVariant();
    };
    PlaybackNotifier n(std::move(direct));
    EXPECT_TRUE(n.backgroundPlaybackEnabled());
    PlaybackDeps wrongType;
    // A string where a bool belongs must read as off. QVariant's toBool would turn "yes" into
    // true, so the stored type has to be looked at as well.
    wrongType.readPref = [](const QString&) { return QVariant(QStringLiteral("yes")); };
    PlaybackNotifier n2(std::move(wrongType));
    EXPECT_FALSE(n2.backgroundPlaybackEnabled());
}

TEST(AudioSession, InterruptionsAndNoisyOutputPauseAndNothingResumes) {
    AudioSessionEvents* events = nullptr;
    // The service owns the event source; the test keeps a raw pointer to emit from. It is filled
    // in when the factory runs, so it is checked for null after init. The service is declared
    // before the rig because the rig's deps point to it.
    AudioSessionService session([&] {
        auto e = std::make_unique<AudioSessionEvents>();
        events = e.get();
        return e;
    });
    PlaybackDeps deps;
    deps.audioSession = &session;
    Rig rig({{0.0, 0.4, 60, 0, 0}, {5.0, 0.4, 62, 1, 0}}, 120, std::move(deps));
    rig.load();
    LogCapture logs;
    run(session.init());
    run(session.init());  // once only
    EXPECT_EQ(logs.lines().filter("[AudioSession] configured (music)").size(), 1);
    ASSERT_NE(events, nullptr);

    rig.n().play();
    Q_EMIT events->interruption(true);
    EXPECT_FALSE(rig.n().state().isPlaying);
    // The end of the interruption. Playback was stopped by its start and stays stopped until the
    // user plays again.
    Q_EMIT events->interruption(false);
    EXPECT_FALSE(rig.n().state().isPlaying);
    Q_EMIT events->becomingNoisy();  // while paused: no change
    EXPECT_FALSE(rig.n().state().isPlaying);
    rig.n().play();
    Q_EMIT events->becomingNoisy();
    EXPECT_FALSE(rig.n().state().isPlaying);
    EXPECT_TRUE(run(session.activate()));
}

TEST(AudioSession, WithoutAPlatformSessionNothingIsConfiguredAndActivateAnswers) {
    AudioSessionService session;
    LogCapture logs;
    run(session.init());
    EXPECT_FALSE(session.isConfigured());
    EXPECT_FALSE(logs.contains("configured")) << logs.joined().toStdString();
    EXPECT_TRUE(run(session.activate()));
    // A factory that throws must not make init throw: the error is logged and the service stays
    // unconfigured.
    AudioSessionService failing([]() -> std::unique_ptr<AudioSessionEvents> { throw AppError(QStringLiteral("denied")); });
    run(failing.init());
    EXPECT_FALSE(failing.isConfigured());
    EXPECT_TRUE(logs.contains("[AudioSession] configure failed: denied"));
}

class FakeOutputs : public AudioOutputs {
public:
    QByteArray current;
    QList<QByteArray> all;
    QByteArray defaultId() const override { return current; }
    QList<QByteArray> ids() const override { return all; }
    // Both values are set before the signal, so a slot that reads them back sees the new state.
    // The arguments are taken by value, so passing `current` itself, as the test below does, works
    // on a copy.
    void become(QByteArray now, QList<QByteArray> list) {
        current = std::move(now);
        all = std::move(list);
        Q_EMIT changed();
    }
};

// Playback pauses when the default that was in use is replaced or disappears. It goes on when the
// default stays the same, or when there was none before, since then no listener was moved to
// another output.
TEST(AudioSession, TheDefaultOutputChangingOrGoingAwayPausesLikeANoisyOutput) {
    struct Case {
        const char* name;
        QByteArray before;
        QList<QByteArray> beforeList;
        QByteArray after;
        QList<QByteArray> afterList;
        bool playing;
        bool pauses;
    };
    const QList<QByteArray> both{"speakers", "headphones"};
    const Case cases[] = {
        {"headphones unplugged", "headphones", both, "speakers", {"speakers"}, true, true},
        {"another default", "speakers", both, "headphones", both, true, true},
        {"the last output gone", "speakers", {"speakers"}, "", {}, true, true},
        {"an output added, the default kept", "speakers", {"speakers"}, "speakers", both, true, false},
        {"a first output appears", "", {}, "speakers", {"speakers"}, true, false},
        {"unplugged while paused", "headphones", both, "speakers", {"speakers"}, false, false},
    };
    for (const Case& c : cases) {
        FakeOutputs* outputs = nullptr;
        AudioSessionService session([&] {
            auto fake = std::make_unique<FakeOutputs>();
            fake->current = c.before;
            fake->all = c.beforeList;
            // Taken before the move, after which `fake` is null. The object itself does not move,
            // so the pointer holds for as long as the follower keeps it.
            outputs = fake.get();
            return std::make_unique<AudioOutputFollower>(std::move(fake));
        });
        PlaybackDeps deps;
        deps.audioSession = &session;
        Rig rig({{0.0, 0.4, 60, 0, 0}, {5.0, 0.4, 62, 1, 0}}, 120, std::move(deps));
        rig.load();
        LogCapture logs;
        run(session.init());
        EXPECT_TRUE(session.isConfigured()) << c.name;
        EXPECT_TRUE(logs.contains("[AudioSession] configured (music)")) << c.name;
        ASSERT_NE(outputs, nullptr);
        if (c.playing) rig.n().play();
        outputs->become(c.after, c.afterList);
        // Unplugging while playing gives true && !true, so stopped; an added output gives true &&
        // !false, so still playing; the paused case is false either way.
        EXPECT_EQ(rig.n().state().isPlaying, c.playing && !c.pauses) << c.name;
        // The new default is the one in use from now on: a later change of
        // something else leaves playback as it is.
        if (!c.pauses && !c.playing) continue;
        if (!rig.n().state().isPlaying) rig.n().play();
        // The default is passed back unchanged and only the list grows by "hdmi". A follower still
        // comparing with the default from before the first change would pause here.
        outputs->become(outputs->current, outputs->all + QList<QByteArray>{"hdmi"});
        EXPECT_TRUE(rig.n().state().isPlaying) << c.name;
    }
}

}  // namespace
}  // namespace md::test
