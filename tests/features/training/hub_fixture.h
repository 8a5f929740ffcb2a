// A practice hub over the fake back end: a fresh store, the catalogue and
// the course on 127.0.0.1, a stand-in practice session on "/training", fake
// stats and a recording lock-sound player. The hub sits in a test window so
// it can be closed while the window (the snack bars' home) stays.
#pragma once
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "features/discover/discover_fixture.h"
#include "features/library/library_fixture.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/playback/logged_players_fixture.h"
#include "features/training/providers/course_notifier.h"
#include "features/training/screens/leaderboard_screen.h"
#include "features/training/screens/training_hub_screen.h"
#include "features/training/widgets/course_path_list.h"
#include "features/training/widgets/course_song_node.h"
#include "routing/app_router.h"
#include "routing/page_screens.h"
#include "support/mxl_fixture.h"

namespace md::test {

// Every snack bar shown on a window, with its time on screen.
class SnackLog : public QObject {
public:
    explicit SnackLog(QWidget* window) { window->installEventFilter(this); }
    QStringList texts;
    QList<int> durations;
    void clear() {
        texts.clear();
        durations.clear();
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::ChildAdded) {
            QPointer<QObject> child = static_cast<QChildEvent*>(e)->child();
            QTimer::singleShot(0, this, [this, child] {
                auto* l = qobject_cast<QLabel*>(child.data());
                if (!l || !l->property("tone").isValid()) return;
                texts << l->text();
                durations << l->property("durationMs").toInt();
            });
        }
        return false;
    }
};

inline const QByteArray kHubScore = minimalScore("Path");

class HubTest : public LibraryStoreTest {
protected:
    static constexpr const char* kSections = "/api/v1/practice/sections";

    void SetUp() override {
        LibraryStoreTest::SetUp();
        OmrNotifier::instance().reset();
        PageScreenRegistry::instance().registerScreen(
            PageRoutes::training, [](const GeneratedRoute&, QWidget* parent) {
                auto* session = new QLabel(QStringLiteral("practice session"), parent);
                session->setObjectName(QStringLiteral("StandInSession"));
                return session;
            });
        AppRouter::instance().pushNamedAndRemoveAll(QStringLiteral("/practice"));
        window.setLayout(new QVBoxLayout);
        window.layout()->setContentsMargins(0, 0, 0, 0);
    }
    void TearDown() override {
        delete hub.data();
        course.reset();
        PageScreenRegistry::instance().unregisterScreen(PageRoutes::training);
        QApplication::processEvents();
        LibraryStoreTest::TearDown();
    }

    static FakeReply page(const QJsonArray& songs, const QJsonValue& cursor) {
        return FakeReply::json(QJsonObject{{"songs", songs}, {"nextCursor", cursor}});
    }
    static QJsonArray songs(const QStringList& slugs) {
        QJsonArray out;
        for (const QString& slug : slugs) out.append(CatalogueBackend::song(slug));
        return out;
    }
    // Pages of songs, each with a cursor but the last.
    void serveCourse(const QList<QStringList>& pages) {
        QList<FakeReply> replies;
        for (int i = 0; i < pages.size(); ++i)
            replies << page(songs(pages[i]), i + 1 < pages.size()
                                                 ? QJsonValue(QStringLiteral("c%1").arg(i + 1))
                                                 : QJsonValue(QJsonValue::Null));
        backend.api.onSequence("GET", kSections, replies);
    }
    // A score file on the fake server, and its address.
    QString file(const QString& name, QByteArray body = kHubScore, int status = 200,
                 int delayMs = 0) {
        FakeReply r = FakeReply::raw(std::move(body), status, "application/xml");
        r.delayMs = delayMs;
        backend.api.on("GET", "/files/" + name, r);
        return backend.api.url("/files/" + name);
    }

    TrainingHubDeps deps() {
        TrainingHubDeps d;
        d.course = course.get();
        d.readStats = [this] { return stats; };
        d.storeGoalTier = [this](GoalTier tier) -> Task<> {
            stats.goalTier = tier;
            co_return;
        };
        d.fetchLeaderboard = []() -> Task<std::vector<LeaderboardParticipant>> {
            co_return std::vector<LeaderboardParticipant>{{"u1", "keyboard_Cat", {}, 320, false},
                                                          {"me", "You", {}, 140, true}};
        };
        d.leaderboard = [] {
            LeaderboardScreenDeps l;
            l.fetchLeaderboard = []() -> Task<std::vector<LeaderboardParticipant>> {
                co_return std::vector<LeaderboardParticipant>{};
            };
            l.currentLeague = [] { return QStringLiteral("bronze"); };
            l.timeRemaining = [] { return QStringLiteral("3d 4h"); };
            return l;
        };
        d.coachId = [] { return QStringLiteral("maestro"); };
        d.players = players;
        d.assetFile = [](const QString& asset) { return QStringLiteral("/shipped/") + asset; };
        return d;
    }

    // The course starts loading; the hub is shown at that width.
    TrainingHubScreen* show(int width, int height = 900, bool waitForCourse = true) {
        course = std::make_unique<CourseNotifier>(
            std::make_shared<DiscoverRepository>(backend.client()));
        hub = new TrainingHubScreen(deps(), &window);
        window.layout()->addWidget(hub);
        window.resize(width, height);
        window.show();
        if (waitForCourse) waitUntil([this] { return !course->state().isLoading; });
        QApplication::processEvents();
        return hub;
    }
    QList<CourseSongNode*> nodes() const {
        QList<CourseSongNode*> out;
        if (!hub || !hub->pathList()) return out;
        for (QWidget* w : hub->pathList()->liveWidgets())
            if (auto* node = dynamic_cast<CourseSongNode*>(w)) out.append(node);
        return out;
    }
    CourseSongNode* node(const QString& slug) const {
        for (CourseSongNode* n : nodes())
            if (n->params().song.slug == slug) return n;
        return nullptr;
    }
    static CatalogSong song(const QString& slug, bool hosted = true, const QString& direct = {}) {
        return CatalogSong::fromJson(CatalogueBackend::song(slug, hosted, direct));
    }
    bool opened(const QString& slug) {
        return hive().getPrefValue("catalog_opened:" + slug) == QVariant(true);
    }
    QString route() const { return AppRouter::instance().currentRoute(); }
    QString snack() const {
        auto* l = window.findChild<QLabel*>(QStringLiteral("SnackBar"));
        return l && !l->isHidden() ? l->text() : QString();
    }

    CatalogueBackend backend;
    std::unique_ptr<CourseNotifier> course;
    std::shared_ptr<LoggedPlayers> players = std::make_shared<LoggedPlayers>();
    PracticeStats stats;
    QWidget window;
    QPointer<TrainingHubScreen> hub;
};

}  // namespace md::test
