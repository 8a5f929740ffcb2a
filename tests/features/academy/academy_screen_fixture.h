// An academy screen in a window over fakes: the curriculum and lessons from
// a fake main API on 127.0.0.1, progress in memory (or the test store),
// counted clicks, haptic pulses and lock sounds.
#pragma once
#include <gtest/gtest.h>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

#include "academy_fixture.h"
#include "core/haptics.h"
#include "features/academy/data/academy_unlocks.h"
#include "features/academy/providers/academy_curriculum_notifier.h"
#include "features/academy/providers/academy_progress_notifier.h"
#include "features/academy/screens/academy_screen.h"
#include "features/academy/widgets/academy_path_view.h"
#include "features/discover/data/score_loader.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/playback/logged_players_fixture.h"
#include "hive/hive_service.h"
#include "network/dio_network_client.h"
#include "network/fake_backend_fixture.h"
#include "network/fake_credentials_fixture.h"
#include "support/fake_auth.h"
#include "support/test_support.h"

namespace md::test {

// Keeps progress in a map that a test can fill before the screen is made and inspect afterwards.
// unlock() and complete() write the stored form directly, so an AcademyProgress that already
// exists is not told of the change.
class MemoryPreferences : public AcademyPreferences {
public:
    std::map<QString, QVariant> values;
    QVariant read(const QString& key) const override {
        const auto it = values.find(key);
        return it == values.end() ? QVariant() : it->second;
    }
    Task<> write(QString key, QVariant value) override {
        values[key] = value;
        co_return;
    }
    // Replaces the whole list. After unlock({"1-1"}), a call with "3-2" alone leaves only "3-2"
    // stored.
    void unlock(QStringList ids) {
        values[QString::fromLatin1(AcademyProgress::kUnlockedKey)] = ids;
    }
    // Writes the same map that saveProgress() stores, but does not open the next node; that needs
    // unlock() as well.
    void complete(const QString& id, int stars) {
        values[academyNodeKey(id)] = QVariantMap{{"completed", true}, {"stars", stars}};
    }
};

// Records the strength of each pulse in order, so tests can check both how many there were and
// which.
class CountingHaptics : public Haptics {
public:
    QList<Impact> pulses;
    void impact(Impact strength) override { pulses.append(strength); }
};

inline const QString kCurriculumPath = QStringLiteral("/api/v1/academy/curriculum");
inline const QString kDownloadPath = QStringLiteral("/api/v1/scores/download");

// Holds the fakes and the objects the screen points to. The usual order is to fill prefs and the
// replies, call serveCourse() and then open(). To open again, delete the screen first and then
// call open(); prefs and the backends carry over.
class AcademyScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        openTestStore();
        auth = installFakeAuth();
        // The layout gives the screen the full size of the window, and without margins a width of
        // 600 is really 600 for the screen.
        window.setLayout(new QVBoxLayout);
        window.layout()->setContentsMargins(0, 0, 0, 0);
    }
    // The screen holds plain pointers to curriculum, progress and haptics, so it has to go before
    // the members are destroyed. If a test has deleted it already, the pointer is null and nothing
    // happens.
    void TearDown() override { delete screen.data(); }

    NetworkClientDeps clientDeps() {
        NetworkClientDeps deps;
        // The lambdas look at serverSetUp when they are called, so a test can change it after the
        // client has been made.
        deps.addresses = {[this] { return serverSetUp ? mainApi.baseUrl() : QString(); },
                          [this] { return serverSetUp ? mlApi.baseUrl() : QString(); }};
        deps.clientIds = std::make_shared<FixedClientId>(QStringLiteral("client-1"));
        deps.idTokens = std::make_shared<FakeIdTokens>();
        return deps;
    }

    void serveCourse(const QJsonObject& json) {
        mainApi.on("GET", kCurriculumPath, FakeReply::json(json));
    }
    // A lesson's score at the download path.
    void serveLesson(FakeReply reply) { mainApi.on("GET", kDownloadPath, std::move(reply)); }

    // Needs curriculum and progress to exist, since it passes on their plain pointers; create()
    // therefore makes both first.
    AcademyScreenDeps deps() {
        AcademyScreenDeps d;
        d.curriculum = curriculum.get();
        d.progress = progress.get();
        d.readStats = [this] { return stats; };
        d.storeGoalTier = [](GoalTier) -> Task<> { co_return; };
        d.fetchLeaderboard = []() -> Task<std::vector<LeaderboardParticipant>> { co_return {}; };
        // Keeps the callback for going back, so a test can close the leaderboard by calling
        // closeLeaderboard.
        d.makeLeaderboard = [this](std::function<void()> onBack) -> QWidget* {
            closeLeaderboard = std::move(onBack);
            return new QLabel(QStringLiteral("Weekly Leaderboard"));
        };
        // Put together at the time of the call, so a change of baseSuffix also reaches a screen
        // that is already open.
        d.baseUrl = [this] { return mainApi.baseUrl() + baseSuffix; };
        d.fetchMusicXml = [](QString url) -> Task<QString> {
            ScoreLoaderOptions options;
            options.urlPolicy = UrlPolicy{true, true};
            ScoreLoader loader(options);
            // Awaited here rather than handed on: the loader lives in this coroutine's frame and
            // would be gone if the unfinished task were returned.
            auto fetch = loader.fetchMusicXml(std::move(url));
            const QString text = co_await std::move(fetch);
            co_return text;
        };
        d.cacheScore = [](QString key, QString musicXml) {
            return HiveService::instance().cacheCatalogScore(std::move(key), std::move(musicXml));
        };
        d.setCurrentScore = [](OmrResult r) { OmrNotifier::instance().setResult(std::move(r)); };
        // Counts first and then runs the test's hook, if there is one. Without a hook no page is
        // opened.
        d.pushTraining = [this] {
            ++trainingPushes;
            if (onPushTraining) onPushTraining();
        };
        d.click = [this](bool accent) { clicks.append(accent); };
        d.haptics = &haptics;
        d.players = players;
        d.assetFile = [](const QString& asset) { return asset; };
        d.isAccount = [] { return !AuthService::instance().isGuest(); };
        d.readPref = [](const QString& key) { return HiveService::instance().getPrefValue(key); };
        d.writePref = [](QString key, QVariant value) {
            return HiveService::instance().setPref(std::move(key), std::move(value));
        };
        d.commitmentClient = [this] { return std::make_shared<DioNetworkClient>(clientDeps()); };
        return d;
    }

    // Makes the screen over fresh curriculum and progress, in the window.
    AcademyScreen* create() {
        // Assigning destroys the previous notifier, and the progress below likewise, while an
        // earlier screen would still point to them. That screen must be deleted before this runs.
        curriculum =
            std::make_unique<AcademyCurriculumNotifier>([this]() -> std::unique_ptr<RestClient> {
                return std::make_unique<DioNetworkClient>(clientDeps());
            });
        // Built over the same prefs each time, so progress saved by one screen is found by the
        // next within a test.
        progress = std::make_unique<AcademyProgress>(prefs);
        screen = new AcademyScreen(deps(), &window);
        window.layout()->addWidget(screen);
        return screen;
    }

    // Opens the screen and waits for the curriculum to settle.
    AcademyScreen* open(int width = 600, int height = 900) {
        create();
        window.resize(width, height);
        window.show();
        // EXPECT and not ASSERT, because GoogleTest's fatal checks need a function returning void.
        // Any kind of content other than loading ends the wait, a failure included.
        EXPECT_TRUE(waitUntil(
            [&] { return screen->contentKind() != AcademyScreen::ContentKind::loading; }));
        settle();
        return screen;
    }
    // Also asks that the animation has ended, as a moving path may pass the value on its way
    // elsewhere. Suited as a condition for waitUntil().
    bool scrolledTo(int value) const {
        return !screen->path()->isAnimating() && screen->path()->scrollValue() == value;
    }
    // Lets deferred selections, scrolls and layouts run.
    static void settle(int ms = 50) {
        // The condition never holds, so this always waits the full time, and a longer one costs
        // that much in each test.
        waitUntil([] { return false; }, ms);
    }

    // Declared first and so destroyed last, after the objects used by the widgets inside it.
    QWidget window;
    FakeBackend mainApi;
    FakeBackend mlApi;
    QString baseSuffix;
    std::shared_ptr<FakeAuthBackend> auth;
    // Created with the fixture and not with the screen, so tests can set progress before open().
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::unique_ptr<AcademyCurriculumNotifier> curriculum;
    bool serverSetUp = true;  // false: both addresses empty, as on a fresh installation
    std::unique_ptr<AcademyProgress> progress;
    PracticeStats stats;
    CountingHaptics haptics;
    std::shared_ptr<LoggedPlayers> players = [] {
        auto p = std::make_shared<LoggedPlayers>();
        p->log->failure = QStringLiteral("no output");
        return p;
    }();
    QList<bool> clicks;
    int trainingPushes = 0;
    // Empty unless a test sets it; runs after trainingPushes has been raised.
    std::function<void()> onPushTraining;
    std::function<void()> closeLeaderboard;
    // The window owns the screen as its parent, and this pointer only watches it. It becomes null
    // on deletion, which lets tests delete the screen themselves.
    QPointer<AcademyScreen> screen;
};

}  // namespace md::test
