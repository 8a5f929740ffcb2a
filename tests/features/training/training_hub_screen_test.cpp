/*
 * Drives the training hub in a window against a scripted backend and checks what the user ends up
 * with: the route on top, the current score, the snack bars shown and which nodes are locked.
 * Course replies are set before show(), because the first course page is requested while the hub
 * is brought up. Opening a song is a coroutine: tests either run it to its end with test::run or
 * hold the Task and act while it is under way. The router and the score notifier are process-wide
 * singletons, so state left by one open is visible to the next unless it is reset.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "features/training/widgets/desktop_sidebar.h"
#include "features/training/widgets/empty_hub.h"
#include "features/training/widgets/goal_tier_picker.h"
#include "features/training/widgets/header_stat.h"
#include "features/training/widgets/locked_encouragement_dialog.h"
#include "features/training/widgets/node_callout.h"
#include "hub_fixture.h"
#include "network/server_not_set_up.h"

namespace md {
namespace {

using test::CatalogueBackend;
using test::FakeReply;

// Casts every descendant with dynamic_cast instead of calling findChildren<T*>(), which matches by
// meta-object and so cannot tell a class without Q_OBJECT from its base. The parent itself is not
// included, and the pointers are a snapshot that is stale once the widgets are rebuilt.
template <class T>
QList<T*> hubChildrenOf(QObject* parent) {
    QList<T*> out;
    for (QObject* child : parent->findChildren<QObject*>())
        if (auto* typed = dynamic_cast<T*>(child)) out.append(typed);
    return out;
}

class TrainingHubTest : public test::HubTest {};

// Walks one table through the ways an open can go: loaded directly, unpacked, hosted first, or
// given up. A loaded score leads to /training. A song that cannot be hosted leads to
// /audio-import, and a failure after the detail was asked for leaves the user on /practice.
TEST_F(TrainingHubTest, OpeningASong) {
    serveCourse({{"first"}});
    show(1280);
    test::SnackLog snacks(&window);
    // The cases that call file() without a body expect exactly this text back as the current
    // score.
    const QString xml = QString::fromUtf8(test::kHubScore);
    const QByteArray inner = test::minimalScore("Packed");
    // A zip whose container.xml names score.xml as the root file. The packed case expects the
    // inner text, so the loader has to follow the container and unpack, not hand on the archive's
    // bytes.
    const QByteArray mxl =
        test::makeZip({{"META-INF/container.xml", test::container(test::rootfile("score.xml"))},
                       {"score.xml", inner}});
    // Scripts the detail reply for one slug. With a status other than 200 the versions are ignored
    // and an empty object is sent with that status.
    const auto detail = [this](const QString& slug, const QJsonArray& versions, int status = 200) {
        if (status == 200) {
            backend.serveDetail(slug, CatalogueBackend::song(slug), versions);
        } else {
            backend.api.on("GET", DiscoverRepository::songPath(slug),
                           FakeReply::json(QJsonObject{}, status));
        }
    };
    // One way of opening a song. serve scripts the replies just before the open; snacks and
    // durations run in parallel, in order of appearance, so entry i of one belongs to entry i of
    // the other.
    const struct Case {
        const char* name;
        CatalogSong song;
        std::function<void()> serve;
        QStringList snacks;
        QList<int> durations;
        QString route;
        std::optional<QString> musicXml;  // the current score afterwards
    } cases[] = {
        {"a hosted .musicxml",
         song("hosted"),
         [&] { detail("hosted", {CatalogueBackend::version(file("h.musicxml"))}); },
         {"Loading score…"},
         {4000},
         "/training",
         xml},
        {"a hosted .mxl",
         song("packed"),
         [&] { detail("packed", {CatalogueBackend::version(file("p.mxl", mxl), "mxl")}); },
         {"Loading score…"},
         {4000},
         "/training",
         QString::fromUtf8(inner)},
        {"hosted on demand",
         song("od", false, "https://elsewhere/od.mxl"),
         [&] {
             // The song is not hosted but has an address elsewhere, so the open first posts to its
             // host path. The reply is a version with an address that is then loaded like any
             // other, hence two snack bars, the first with the longer duration.
             backend.api.on("POST", "/api/v1/scores/od/host",
                            FakeReply::json(CatalogueBackend::version(file("od.xml"))));
         },
         {"Preparing score… this takes a moment.", "Loading score…"},
         {15000, 4000},
         "/training",
         xml},
        {"hosting on demand fails",
         song("odfail", false, "https://elsewhere/f.mxl"),
         [&] {
             // When the host request fails there is no address to load, so "Loading score…" must
             // not appear and the user is sent to /audio-import.
             backend.api.on("POST", "/api/v1/scores/odfail/host",
                            FakeReply::json(QJsonObject{}, 500));
         },
         {"Preparing score… this takes a moment.",
          "Could not prepare score. Try transcribing instead."},
         {15000, 4000},
         "/audio-import",
         std::nullopt},
        {"neither hosted nor hostable",
         song("none", false),
         [] {},
         {},
         {},
         "/audio-import",
         std::nullopt},
        {"no address in the detail",
         song("noaddr"),
         [&] { detail("noaddr", {CatalogueBackend::version("", "pdf")}); },
         {"No downloadable score for this song yet."},
         {4000},
         "/practice",
         std::nullopt},
        {"the score file is missing",
         song("gone"),
         [&] { detail("gone", {CatalogueBackend::version(file("gone.xml", "", 404))}); },
         {"Loading score…", "Could not load that score. Try transcribing instead."},
         {4000, 4000},
         "/practice",
         std::nullopt},
        {"the detail fails",
         song("broken"),
         [&] { detail("broken", {}, 500); },
         {"Could not load that score. Try transcribing instead."},
         {4000},
         "/practice",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that loaded a score leaves /training on top, so each case starts again from
        // /practice as the only route.
        AppRouter::instance().pushNamedAndRemoveAll(QStringLiteral("/practice"));
        // Drops the score of the previous case. Otherwise a failing case would find that old
        // result and EXPECT_FALSE(result) would fail.
        OmrNotifier::instance().reset();
        snacks.clear();
        c.serve();
        // Taken after serve() and before the open, so the difference is what the open itself sent.
        const int requestsBefore = int(backend.api.requests().size());
        // Stays empty unless the notifier fires with a result. Comparing it with false later
        // therefore proves two things: a score was set, and the opened flag was not yet stored at
        // that moment.
        std::optional<bool> flagWhenCurrent;
        const QString slug = c.song.slug;
        QMetaObject::Connection watch =
            QObject::connect(&OmrNotifier::instance(), &NotifierBase::changed, [&] {
                // Samples the flag inside the notification, the one moment at which the order
                // "score first, flag second" can be seen. After the open has finished both are set
                // and the order is lost.
                if (OmrNotifier::instance().state().result) flagWhenCurrent = opened(slug);
            });
        test::run(hub->openCatalogSong(c.song));
        // The lambda holds references to slug and flagWhenCurrent, which die with this iteration,
        // so the connection must not outlive it.
        QObject::disconnect(watch);
        QApplication::processEvents();
        EXPECT_EQ(snacks.texts, c.snacks);
        EXPECT_EQ(snacks.durations, c.durations);
        EXPECT_EQ(route(), c.route);
        EXPECT_EQ(opened(slug), c.route == "/training") << "the flag marks a loaded score only";
        EXPECT_FALSE(hub->isOpening());
        const auto& result = OmrNotifier::instance().state().result;
        if (c.musicXml) {
            ASSERT_TRUE(result);
            // The id is "catalog:" plus the slug, for example "catalog:hosted", and the provider
            // is cache although the score has just been downloaded.
            EXPECT_EQ(*result, (OmrResult{*c.musicXml, OmrProvider::cache, 0, std::nullopt,
                                          "catalog:" + slug}));
            EXPECT_EQ(flagWhenCurrent, false) << "the flag is stored after the score is set";
            EXPECT_TRUE(snack().isEmpty()) << "the loading bar is gone when the session opens";
        } else {
            EXPECT_FALSE(result);
        }
        // Only the "neither hosted nor hostable" case has no snack bars. It must be decided from
        // the song alone, without asking the backend.
        if (c.snacks.isEmpty()) EXPECT_EQ(int(backend.api.requests().size()), requestsBefore);
    }
}

// Pins the log text and its order for a plain successful open. The song carries no address of its
// own, so the detail is fetched first and its address appears in two later lines.
TEST_F(TrainingHubTest, OpeningLogsEachStep) {
    serveCourse({{"first"}});
    show(1280);
    backend.serveDetail("logged", CatalogueBackend::song("logged"),
                        {CatalogueBackend::version(file("l.xml"))});
    test::LogCapture logs;
    test::run(hub->openCatalogSong(song("logged")));
    const QString url = backend.api.url("/files/l.xml");
    const QStringList expected = {
        "[_openCatalogSong] Starting open for song: logged, hasHostedScore: true, canHostOnDemand: "
        "false",
        "[_openCatalogSong] URL is null, fetching from detail provider...",
        "[_openCatalogSong] Fetched detail URL: " + url,
        "[_openCatalogSong] Showing loading snackbar...",
        "[_openCatalogSong] Fetching MusicXML from URL: " + url,
        QStringLiteral(
            "[_openCatalogSong] Successfully fetched MusicXML, length: %1. Setting setResult...")
            .arg(test::kHubScore.size()),
        "[_openCatalogSong] Saving pref and navigating to training...",
        "[_openCatalogSong] Navigation call completed.",
    };
    QStringList seen;
    // Other code may log meanwhile, so only lines with this tag are kept. The whole list is
    // compared, so an extra, missing or reordered tagged line fails.
    for (const QString& line : logs.lines())
        if (line.startsWith("[_openCatalogSong]")) seen << line;
    EXPECT_EQ(seen, expected);
}

TEST_F(TrainingHubTest, ASecondStartWhileOpeningDoesNothing) {
    serveCourse({{"first"}});
    show(1280);
    // The delayed file keeps the first open busy long enough for the second to start and end in
    // between.
    backend.serveDetail("slow", CatalogueBackend::song("slow"),
                        {CatalogueBackend::version(file("slow.xml", test::kHubScore, 200, 300))});
    // Calling the coroutine already runs it up to its first wait, which is why isOpening() is true
    // on the next line without the event loop having turned.
    Task<> first = hub->openCatalogSong(song("slow"));
    EXPECT_TRUE(hub->isOpening());
    // Returns while the first open is still waiting. The counts below show that it neither asked
    // for the detail again nor downloaded the file again.
    test::run(hub->openCatalogSong(song("slow")));
    test::run(std::move(first));
    EXPECT_EQ(backend.api.count(DiscoverRepository::songPath("slow")), 1);
    EXPECT_EQ(backend.api.count("/files/slow.xml"), 1);
    EXPECT_EQ(AppRouter::instance().depth(), 2) << "one session on top of the hub";
    EXPECT_FALSE(hub->isOpening());
}

TEST_F(TrainingHubTest, AStuckDownloadGivesWayToAnotherSong) {
    serveCourse({{"first"}});
    show(1280);
    ScoreLoaderOptions loader = ScoreLoaderOptions::defaults();
    // The reply for this file never ends, so the deadline is what finishes the stuck open. It is
    // shortened before that open starts to keep the test quick.
    loader.deadline = std::chrono::milliseconds(500);
    ScoreLoaderOptions::setDefaults(loader);
    backend.api.on("GET", "/files/stuck.xml", FakeReply::hanging());
    backend.serveDetail("stuck", CatalogueBackend::song("stuck"),
                        {CatalogueBackend::version(backend.api.url("/files/stuck.xml"))});
    backend.serveDetail("next", CatalogueBackend::song("next"),
                        {CatalogueBackend::version(file("next.xml"))});
    test::SnackLog snacks(&window);
    Task<> stuck = hub->openCatalogSong(song("stuck"));
    // Waits until the file request has arrived, so the first open is past its detail and inside
    // the download when the next song is started.
    ASSERT_TRUE(test::waitUntil([&] { return backend.api.count("/files/stuck.xml") == 1; }));
    // Unlike a second start of the same slug, another slug takes over at once, without waiting for
    // the first to reach its deadline.
    test::run(hub->openCatalogSong(song("next")));
    EXPECT_EQ(route(), "/training");
    ASSERT_TRUE(OmrNotifier::instance().state().result);
    EXPECT_EQ(OmrNotifier::instance().state().result->id, std::optional<QString>("catalog:next"));
    // The stuck one ends at its deadline without a word and changes nothing.
    test::run(std::move(stuck));
    // Lets anything the late ending may have queued run first; a snack bar or route change
    // arriving now would still be caught below.
    QApplication::processEvents();
    EXPECT_FALSE(snacks.texts.contains("Could not load that score. Try transcribing instead."));
    EXPECT_EQ(OmrNotifier::instance().state().result->id, std::optional<QString>("catalog:next"));
    EXPECT_EQ(AppRouter::instance().depth(), 2) << "one session on top of the hub";
}

// The open outlives the widget that started it. After its wait it has to notice that the hub is
// gone, and then set no route, show no message and store no opened flag.
TEST_F(TrainingHubTest, AHubClosedMidDownloadShowsAndOpensNothing) {
    serveCourse({{"first"}});
    show(1280);
    backend.serveDetail("late", CatalogueBackend::song("late"),
                        {CatalogueBackend::version(file("late.xml", test::kHubScore, 200, 300))});
    Task<> opening = hub->openCatalogSong(song("late"));
    test::waitUntil([this] { return snack() == "Loading score…"; });
    // Begun only once the loading bar is up, so the list holds just what appears after the hub has
    // been deleted.
    test::SnackLog snacks(&window);
    delete hub.data();
    test::run(std::move(opening));
    QApplication::processEvents();
    EXPECT_TRUE(snacks.texts.isEmpty());
    EXPECT_EQ(route(), "/practice");
    EXPECT_FALSE(opened("late"));
}

// Node b is locked because a, the song before it, has not been opened. The unlock becomes visible
// only when the user comes back from the session, not when the flag is stored.
TEST_F(TrainingHubTest, ReturningFromTheSessionUnlocksTheNextSong) {
    serveCourse({{"a", "b"}});
    backend.serveDetail("a", CatalogueBackend::song("a"),
                        {CatalogueBackend::version(file("a.xml"))});
    show(1280);
    ASSERT_TRUE(node("b"));
    EXPECT_TRUE(node("b")->params().isLocked);
    // Changed after the hub has read its figures, so the sidebar can show 20 only if the return
    // reads the stats again as well as the locks.
    stats.totalXp = 20;
    test::run(hub->openCatalogSong(song("a")));
    ASSERT_EQ(route(), "/training");
    EXPECT_TRUE(node("b")->params().isLocked) << "nothing is read again while the session runs";
    AppRouter::instance().pop();
    // The reading after the return is asynchronous and may rebuild the nodes, so the node is
    // looked up afresh on each poll and may be missing for a while.
    ASSERT_TRUE(test::waitUntil([this] { return node("b") && !node("b")->params().isLocked; }));
    EXPECT_EQ(hub->sidebar()->xpValue(), "⭐ 20");
}

TEST_F(TrainingHubTest, ALockedTapShakesPlaysTheLockSoundAndExplains) {
    serveCourse({{"a", "b"}});
    show(1280);
    CourseSongNode* locked = node("b");
    ASSERT_TRUE(locked);
    EXPECT_FALSE(locked->callout()) << "a locked node has no callout";
    locked->tap();
    EXPECT_TRUE(locked->isShaking());
    ASSERT_TRUE(test::waitUntil([this] { return players->log->plays == 1; }));
    EXPECT_EQ(players->log->sources, QStringList{"/shipped/assets/audio/lock.wav"});
    ASSERT_TRUE(hub->lockedDialog());
    EXPECT_EQ(hub->lockedDialog()->messageText(),
              "Complete \"Song a\" first to unlock this piece. Keep up the practice, you can do "
              "it! 🚀");
    hub->lockedDialog()->gotItButton()->click();
    QApplication::processEvents();
    // The dialog may be deleted or merely hidden after the click; both count as closed.
    EXPECT_FALSE(hub->lockedDialog() && hub->lockedDialog()->isVisible());
    // Without a title for the preceding song the message falls back to general wording instead of
    // quoting an empty name.
    EXPECT_EQ(LockedEncouragementDialog::message(std::nullopt),
              "Complete the previous song first to unlock this piece. Keep up the practice, you "
              "can do it! 🚀");

    // Makes the player fail for the second tap. The failure ends as a log line and must not keep
    // the dialog from opening.
    players->log->fail = true;
    test::LogCapture logs;
    locked->tap();
    ASSERT_TRUE(test::waitUntil([&] {
        return logs.contains("[TrainingHubScreen] failed to play lock sound: no audio output");
    }));
    EXPECT_TRUE(hub->lockedDialog()) << "a silent lock still explains itself";
}

TEST_F(TrainingHubTest, TheFirstSongIsSelectedAndTapsMoveTheCallout) {
    serveCourse({{"a", "b", "c"}});
    // With a marked as opened, b is unlocked and can be tapped, while c stays locked because b has
    // not been opened. It is stored before show() so that the first reading finds it.
    test::run(hive().setPref("catalog_opened:a", true));
    show(1280);
    EXPECT_EQ(hub->selectedNodeKey(), "course:a");
    ASSERT_TRUE(node("a")->callout());
    EXPECT_TRUE(node("a")->callout()->showsOverline());
    // Only one node has a callout at a time: selecting b takes it away from a.
    node("b")->tap();
    QApplication::processEvents();
    EXPECT_FALSE(node("a")->callout());
    ASSERT_TRUE(node("b")->callout());
    // A second tap on the selected node clears the selection, and an empty selection falls back to
    // the first song, so the key is course:a again.
    node("b")->tap();
    QApplication::processEvents();
    EXPECT_EQ(hub->selectedNodeKey(), "course:a") << "deselecting selects the first song again";
    EXPECT_TRUE(node("c")->params().isLocked);
}

TEST_F(TrainingHubTest, TheDebugPreferenceOpensEveryNode) {
    serveCourse({{"a", "b"}, {"c"}});
    // Without this preference b would be locked, since nothing has been opened.
    test::run(hive().setPref("debug_course_open_training", true));
    show(1280);
    // Brings in the second section, so that the preference is also checked on a node that arrives
    // after the first page.
    test::run(course->loadMore());
    for (const char* slug : {"a", "b", "c"}) {
        ASSERT_TRUE(node(slug)) << slug;
        EXPECT_FALSE(node(slug)->params().isLocked) << slug;
    }
}

TEST_F(TrainingHubTest, NarrowAndWideWindows) {
    serveCourse({{"a"}});
    // The first number appears behind the flame, the second behind the ice cube in the label.
    stats.streak = {4, 2, std::nullopt};
    stats.chunksToday = 2;
    stats.totalXp = 140;
    // One pixel below the switch at 720: the figures sit in three header cards and the leaderboard
    // has its own button.
    show(719);
    EXPECT_FALSE(hub->isWide());
    EXPECT_FALSE(hub->sidebar());
    EXPECT_FALSE(hub->leaderboardButton()->isHidden());
    EXPECT_EQ(hub->leaderboardButton()->text(), "🏆");
    EXPECT_EQ(hub->leaderboardButton()->toolTip(), "Leaderboard");
    const QList<HeaderStat*> cards = hub->headerStats();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0]->valueText(), "🔥 4");
    EXPECT_EQ(cards[0]->labelText(), "streak · 🧊2");
    EXPECT_EQ(cards[1]->valueText(), "🎯 2/8");
    EXPECT_EQ(cards[1]->labelText(), "daily goal");
    ASSERT_TRUE(cards[1]->progressBar());
    EXPECT_EQ(cards[2]->valueText(), "⭐ 140");
    EXPECT_EQ(cards[2]->labelText(), "total XP");
    ASSERT_TRUE(node("a") && node("a")->callout());
    EXPECT_FALSE(node("a")->callout()->showsOverline());

    // The same hub changes its layout while open. The sidebar takes over the figures, so the
    // header cards and the button have to go or they would be shown twice.
    window.resize(720, 900);
    QApplication::processEvents();
    EXPECT_TRUE(hub->isWide());
    ASSERT_TRUE(hub->sidebar());
    EXPECT_EQ(hub->sidebar()->width(), DesktopSidebar::kWidth);
    EXPECT_TRUE(hub->leaderboardButton()->isHidden());
    EXPECT_TRUE(hub->headerStats().isEmpty());
    EXPECT_LE(hub->pathColumn()->width(), 600);
    EXPECT_EQ(hub->sidebar()->streakValue(), "🔥 4");

    window.resize(1600, 900);
    QApplication::processEvents();
    // There is far more room than 600 here, so equality shows that the column stops growing at
    // that width.
    EXPECT_EQ(hub->pathColumn()->width(), 600);
}

TEST_F(TrainingHubTest, TheDailyGoalCardPicksAGoalAndTheCardsFollow) {
    serveCourse({{"a"}});
    stats.chunksToday = 4;
    show(500);
    // Found by object name as a plain widget, then cast, because tap() belongs to Tappable.
    auto* card = dynamic_cast<Tappable*>(hub->findChild<QWidget*>(QStringLiteral("DailyGoalStat")));
    ASSERT_TRUE(card);
    card->tap();
    QList<GoalTierRow*> rows;
    ASSERT_TRUE(test::waitUntil([&] {
        // Searched from the window, since the picker need not lie inside the hub, and collected
        // again on each poll until all three rows exist.
        rows = hubChildrenOf<GoalTierRow>(&window);
        return rows.size() == 3;
    }));
    EXPECT_TRUE(rows[1]->isSelected());
    rows[2]->tap();
    ASSERT_TRUE(test::waitUntil([&] {
        // The cards may be rebuilt when the goal changes, so the size is checked before index 1 is
        // read. The count of 4 stays and only the target becomes 15.
        return hub->headerStats().size() == 3 && hub->headerStats()[1]->valueText() == "🎯 4/15";
    }));
    EXPECT_EQ(stats.goalTier, GoalTier(GoalTier::serious));
}

TEST_F(TrainingHubTest, TheTrophyOpensTheLeaderboardAsAPage) {
    serveCourse({{"a"}});
    show(500);
    // Compared relative to this depth, so the test shows one page pushed and one popped, however
    // deep the stack was.
    const int depth = AppRouter::instance().depth();
    QTest::mouseClick(hub->leaderboardButton(), Qt::LeftButton);
    ASSERT_EQ(AppRouter::instance().depth(), depth + 1);
    auto* stack = AppRouter::instance().navigatorWidget();
    ASSERT_TRUE(stack);
    EXPECT_FALSE(hubChildrenOf<LeaderboardScreen>(stack).isEmpty());
    AppRouter::instance().pop();
    EXPECT_EQ(AppRouter::instance().depth(), depth);
}

TEST_F(TrainingHubTest, ALongCourseKeepsAboutAScreenfulOfNodes) {
    QStringList many;
    for (int i = 0; i < 500; ++i) many << QStringLiteral("s%1").arg(i);
    serveCourse({many});
    show(1280, 900);
    const int live = int(nodes().size());
    // The lower bound rules out an empty view, the upper one a node for each of the 500 songs.
    EXPECT_GE(live, 4);
    EXPECT_LE(live, 16);
    QScrollBar* bar = hub->pathList()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QApplication::processEvents();
    // The same bound after a long jump shows that nodes scrolled out of view are released and do
    // not pile up.
    EXPECT_LE(int(nodes().size()), 16);
    // Halfway down 500 songs is about s250. The neighbours are accepted because the exact middle
    // depends on row heights and the banner.
    EXPECT_TRUE(node("s250") || node("s249") || node("s251"));

    bar->setValue(0);
    // The first node left the view during the jump, so it has to be made again here, with its
    // callout, since s0 is still the selected song.
    QApplication::processEvents();
    ASSERT_TRUE(node("s0") && node("s0")->callout());
    QPushButton* start = node("s0")->callout()->startButton();
    test::LogCapture logs;
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return logs.contains("Starting open for song: s0"); }))
        << "the callout's button takes clicks inside the lazy list";
}

TEST_F(TrainingHubTest, ScrollingNearTheEndAsksForTheNextPage) {
    QStringList twenty;
    for (int i = 0; i < 20; ++i) twenty << QStringLiteral("p%1").arg(i);
    serveCourse({twenty, {"next"}});
    show(1280, 900);
    EXPECT_EQ(backend.api.count(kSections), 1);
    QScrollBar* bar = hub->pathList()->verticalScrollBar();
    // Makes sure the top of the list lies well outside the 300 pixel zone, so the first page alone
    // does not trigger the next request.
    ASSERT_GT(bar->maximum(), 400);
    // The limit is tested from both sides. With a maximum of 1000, position 699 leaves 301 pixels
    // and asks for nothing, while 700 leaves exactly 300 and asks for the next page.
    bar->setValue(bar->maximum() - 301);
    QApplication::processEvents();
    EXPECT_EQ(backend.api.count(kSections), 1);
    bar->setValue(bar->maximum() - 300);
    ASSERT_TRUE(test::waitUntil([this] { return course->state().sections.size() == 2; }));
    EXPECT_EQ(backend.api.count(kSections), 2);
    EXPECT_FALSE(course->state().hasMore);
}

TEST_F(TrainingHubTest, PlaceholdersWhileTheFirstPageLoads) {
    FakeReply slow = page(songs({"a"}), QJsonValue::Null);
    // Holds the first page back so that the hub can be inspected while it is still loading.
    slow.delayMs = 400;
    backend.api.on("GET", kSections, slow);
    show(1280, 900, false);
    ASSERT_TRUE(hub->pathList());
    int placeholders = 0;
    for (const PathEntry& e : hub->pathList()->entries())
        placeholders += std::holds_alternative<LoadingItem>(e.item);
    EXPECT_EQ(placeholders, 5);
    ASSERT_TRUE(test::waitUntil([this] { return node("a") != nullptr; }));
}

TEST_F(TrainingHubTest, AFailedFirstPageOffersARetry) {
    // The first request fails and the second succeeds, so node a can appear only through the
    // retry.
    backend.api.onSequence(
        "GET", kSections,
        {FakeReply::json(QJsonObject{}, 500), page(songs({"a"}), QJsonValue::Null)});
    show(1280);
    auto* retry = hub->findChild<QWidget*>(QStringLiteral("PathRetryView"));
    ASSERT_TRUE(retry);
    // A failed load must not look like a course without songs.
    EXPECT_FALSE(hub->findChild<QWidget*>(QStringLiteral("EmptyHub")));
    auto* message = retry->findChild<QLabel*>(QStringLiteral("PathMessage"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), "Could not load your practice path.");
    auto* button = retry->findChild<QPushButton*>();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "Retry");
    button->click();
    ASSERT_TRUE(test::waitUntil([this] { return node("a") != nullptr; }));
    EXPECT_EQ(backend.api.count(kSections), 2);
}

// With no server set up, trying again could not help, so the view has a message but no button, and
// the hub sends no request at all.
TEST_F(TrainingHubTest, WithoutAServerThePathNamesTheRemedyAndOffersNoRetry) {
    backend.serverSetUp = false;
    show(1280);
    auto* view = hub->findChild<QWidget*>(QStringLiteral("PathNoServerView"));
    ASSERT_TRUE(view);
    EXPECT_FALSE(hub->findChild<QWidget*>(QStringLiteral("PathRetryView")));
    auto* message = view->findChild<QLabel*>(QStringLiteral("PathMessage"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), serverNotSetUpMessage());
    EXPECT_FALSE(view->findChild<QPushButton*>());
    EXPECT_TRUE(backend.api.requests().isEmpty());
}

TEST_F(TrainingHubTest, AnEmptyCourseInvitesAnImport) {
    // The page loads properly but its section has no songs, and the null says that no page
    // follows.
    backend.api.on("GET", kSections, page({}, QJsonValue::Null));
    show(1280);
    ASSERT_TRUE(hub->pathList()) << "one empty section still shows its banner";
    // The single entry is the section's banner, so the path list is shown and the EmptyHub view
    // stays away.
    EXPECT_EQ(hub->pathList()->entries().size(), 1);
    EXPECT_FALSE(hub->findChild<QWidget*>(QStringLiteral("EmptyHub")));
}

}  // namespace
}  // namespace md
