/*
 * Checks how the shell picks its frame from window width and view, how taps become routes, and
 * what the footers show. Tests of the plain decision functions stand beside tests that build real
 * shells from routes and read back their bars, geometry and titles. Fakes for the user, the
 * playback and the current score are handed over, the user and score ones through shellHooks().
 * The hooks, the router and the score store are shared by the whole process, so a hook is set
 * before the widget that reads it is built and cleared before its test ends.
 */
#include <gtest/gtest.h>

#include <QStackedWidget>

#include "hive/hive_service.h"
#include "routing/app_router.h"
#include "shell/placeholder_view.h"
#include "shell/account_footer.h"
#include "shell/now_playing_footer.h"
#include "shell/responsive_shell.h"
#include "shell/shell_bottom_bar.h"
#include "shell/shell_hooks.h"
#include "shell/shell_logic.h"
#include "shell/shell_sidebar.h"
#include "support/test_support.h"

using namespace md;

namespace {

// Builds the shell from the settings generateRoute() makes of the route, so query parameters and
// unknown names are treated as in navigation. The caller owns the shell, which has no parent and
// closes when the pointer goes.
std::unique_ptr<ResponsiveShell> shellAt(const QString& route, int width, QVariant args = {}) {
    auto shell = std::make_unique<ResponsiveShell>(generateRoute({route, args}).settings);
    shell->resize(width, 800);
    shell->show();  // resize events reach shown widgets only
    return shell;
}

// Counts the paint events of the widget it filters.
class PaintCounter : public QObject {
public:
    // An event filter runs before the widget handles the event, so a count above zero means that
    // painting has begun or is about to.
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        // False passes the event on; returning true would swallow it and the widget would not
        // paint.
        return false;
    }
};

TEST(ShellLayout, FramesForWidthAndView) {
    EXPECT_EQ(shellFrameFor(1080, ShellView::library), (ShellFrame{SidebarMode::expanded, false}));
    EXPECT_EQ(shellFrameFor(1079, ShellView::library), (ShellFrame{SidebarMode::compact, false}));
    EXPECT_EQ(shellFrameFor(719, ShellView::discover), (ShellFrame{SidebarMode::none, true}));
    // The view can overrule the width: processing has neither sidebar nor bottom bar even where a
    // library would get the expanded sidebar.
    EXPECT_EQ(shellFrameFor(1440, ShellView::processing), (ShellFrame{SidebarMode::none, false}));
}

TEST(ShellLayout, WidthsGiveBottomBarCompactOrExpandedSidebar) {
    // A sidebarWidth of 0 goes with the case that has no sidebar, where it is not read.
    struct Case { int width; SidebarMode sidebar; bool bottomBar; int sidebarWidth; };
    const QList<Case> cases{
        {719, SidebarMode::none, true, 0},
        {720, SidebarMode::compact, false, 76},
        {1079, SidebarMode::compact, false, 76},
        {1080, SidebarMode::expanded, false, 248},
        {1440, SidebarMode::expanded, false, 248},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // The width class has a single boundary, at 720. Crossing 1080 changes the sidebar's mode
        // but not the class.
        EXPECT_EQ(widthClassFor(c.width), c.width < 720 ? WidthClass::narrow : WidthClass::wide);
        auto shell = shellAt(QStringLiteral("/library"), c.width);
        EXPECT_EQ(shell->frame().sidebar, c.sidebar);
        EXPECT_EQ(shell->bottomBar() != nullptr, c.bottomBar);
        EXPECT_EQ(shell->sidebar() != nullptr, c.sidebar != SidebarMode::none);
        if (shell->sidebar()) {
            EXPECT_EQ(shell->sidebar()->width(), c.sidebarWidth);
            // The view starts where the sidebar ends and takes the rest: at 720 it is 720 - 76 =
            // 644 wide, at 1080 it is 1080 - 248 = 832.
            EXPECT_EQ(shell->viewWidget()->geometry(), QRect(c.sidebarWidth, 0, c.width - c.sidebarWidth, 800));
        } else {
            // Narrow: the view runs behind the bar to the bottom edge.
            EXPECT_EQ(shell->viewWidget()->geometry(), QRect(0, 0, c.width, 800));
        }
    }
}

TEST(ShellLayout, ResizingAcrossThresholdsSwitchesTheFrame) {
    // One shell stays alive through all the sizes, so the checks cover taking bars away as well as
    // creating them.
    auto shell = shellAt(QStringLiteral("/library"), 1440);
    shell->resize(1000, 800);
    EXPECT_EQ(shell->frame().sidebar, SidebarMode::compact);
    shell->resize(600, 800);
    EXPECT_TRUE(shell->bottomBar());
    EXPECT_FALSE(shell->sidebar());
    shell->resize(1080, 800);
    EXPECT_EQ(shell->frame().sidebar, SidebarMode::expanded);
    EXPECT_FALSE(shell->bottomBar());
}

TEST(ShellLayout, ViewsWithoutSidebarOrBottomBar) {
    // These two views have no bars at any width, whereas the routes in the second loop are checked
    // for giving up the bottom bar at 600.
    for (const QString route : {QStringLiteral("/piano-mode"), QStringLiteral("/processing")}) {
        for (int w : {600, 900, 1440}) {
            auto shell = shellAt(route, w);
            EXPECT_FALSE(shell->sidebar()) << route.toStdString() << w;
            EXPECT_FALSE(shell->bottomBar()) << route.toStdString() << w;
        }
    }
    for (const QString route : {QStringLiteral("/score?id=x"), QStringLiteral("/scan"), QStringLiteral("/audio-import")}) {
        auto shell = shellAt(route, 600);
        EXPECT_FALSE(shell->bottomBar()) << route.toStdString();
    }
    auto wideScore = shellAt(QStringLiteral("/score?id=x"), 1440);
    ASSERT_TRUE(wideScore->sidebar());
    // The score viewer has no navigation item of its own, so the library's is the one marked.
    EXPECT_TRUE(wideScore->sidebar()->navItem(ShellNavItem::library)->isSelected());
    EXPECT_TRUE(shellAt(QStringLiteral("/import"), 600)->bottomBar());
    EXPECT_TRUE(shellAt(QStringLiteral("/academy"), 600)->bottomBar());
}

TEST(ShellLayout, UnbuiltViewsShowAPlaceholderAndUnknownRoutesTheLibrary) {
    auto shell = shellAt(QStringLiteral("/practice"), 1440);
    // The cast gives null for a view of any other type, and the ASSERT stops before title() is
    // called on it.
    auto* placeholder = dynamic_cast<PlaceholderView*>(shell->viewWidget());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->title(), QStringLiteral("Practice"));
    EXPECT_FALSE(placeholder->description().isEmpty());
    // Settings without a route name must still give a usable shell, so they fall back to the
    // library.
    ResponsiveShell nameless{RouteSettings{}};
    EXPECT_EQ(nameless.view(), ShellView::library);
}

TEST(ShellNavigation, TapsFollowTheViewTable) {
    // A route of nullopt means the tap does nothing. It is kept apart from selected because the
    // two differ: in the score viewer the library item is marked, yet tapping it still leads to
    // "/library".
    struct Case { ShellNavItem item; ShellView view; bool selected; std::optional<QString> route; };
    const QList<Case> cases{
        {ShellNavItem::library, ShellView::library, true, std::nullopt},
        {ShellNavItem::library, ShellView::scoreViewer, true, QStringLiteral("/library")},
        {ShellNavItem::library, ShellView::academy, false, QStringLiteral("/library")},
        {ShellNavItem::academy, ShellView::academy, true, std::nullopt},
        {ShellNavItem::academy, ShellView::library, false, QStringLiteral("/academy")},
        {ShellNavItem::stagePiano, ShellView::pianoMode, true, std::nullopt},
        {ShellNavItem::stagePiano, ShellView::settings, false, QStringLiteral("/piano-mode")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(navItemSelected(c.item, c.view), c.selected);
        EXPECT_EQ(navItemTapRoute(c.item, c.view), c.route);
    }
    // The import button and the account footer follow the same rule: no route when their own view
    // is already open.
    EXPECT_EQ(importTapRoute(ShellView::importHub), std::nullopt);
    EXPECT_EQ(importTapRoute(ShellView::library), QStringLiteral("/import"));
    EXPECT_EQ(accountTapRoute(ShellView::settings), std::nullopt);
    EXPECT_EQ(accountTapRoute(ShellView::academy), QStringLiteral("/settings"));
}

TEST(ShellNavigation, SidebarAndBottomBarDriveTheNavigator) {
    // Although the router is a single shared object, the navigator widget belongs to this test and
    // goes with it.
    std::unique_ptr<QWidget> nav(AppRouter::instance().createNavigator(nullptr, QStringLiteral("/library")));
    nav->resize(1440, 800);
    nav->show();
    auto& r = AppRouter::instance();
    // Looked up afresh each time, since a tap can put another page on top. The casts are
    // unchecked: they rely on the navigator being a QStackedWidget whose pages here are shells.
    auto current = [&] { return static_cast<ResponsiveShell*>(static_cast<QStackedWidget*>(nav.get())->currentWidget()); };
    // A tap on a navigation item replaces the whole stack and may delete this page. QPointer turns
    // null then, where a plain pointer would dangle.
    QPointer<ResponsiveShell> first = current();
    first->resize(1440, 800);
    first->sidebar()->navItem(ShellNavItem::library)->tap();  // own view: nothing
    EXPECT_EQ(current(), first.data());
    first->sidebar()->navItem(ShellNavItem::academy)->tap();
    // Navigation items leave only their own route on the stack, with no "/library" beneath it. The
    // import button further down instead adds a page on top.
    EXPECT_EQ(r.routeNames(), (QStringList{"/academy"}));
    // A new page is given its size explicitly, because the sidebar used next exists only from 720
    // up.
    current()->resize(1440, 800);
    current()->sidebar()->importButton()->tap();
    EXPECT_EQ(r.routeNames(), (QStringList{"/academy", "/import"}));
    current()->resize(1440, 800);
    current()->sidebar()->importButton()->tap();  // already on the import hub
    // A second "/import" would make the depth 3.
    EXPECT_EQ(r.depth(), 2);
    current()->sidebar()->accountFooter()->tap();
    EXPECT_EQ(r.currentRoute(), QStringLiteral("/settings"));
    // Starts the narrow half from a single library page, whatever the taps above have stacked up.
    r.pushNamedAndRemoveAll(QStringLiteral("/library"));
    // At 600 the shell swaps its sidebar for the bottom bar, so the same navigation is now driven
    // from there.
    current()->resize(600, 800);
    current()->bottomBar()->academyItem()->tap();
    EXPECT_EQ(r.routeNames(), (QStringList{"/academy"}));
    current()->resize(600, 800);
    EXPECT_TRUE(current()->bottomBar()->academyItem()->isSelected());
    current()->bottomBar()->importButton()->tap();
    EXPECT_EQ(r.currentRoute(), QStringLiteral("/import"));
}

TEST(ShellFooters, AccountNameAndPlayingRecord) {
    EXPECT_EQ(accountFooterName(std::nullopt), QStringLiteral("Guest"));
    // Being anonymous outranks the name. For other accounts the order is name, then mail address,
    // then "User", with an empty text counting as missing.
    EXPECT_EQ(accountFooterName(ShellAccount{true, "Named", "e@x"}), QStringLiteral("Guest"));
    EXPECT_EQ(accountFooterName(ShellAccount{false, "Ada", "e@x"}), QStringLiteral("Ada"));
    EXPECT_EQ(accountFooterName(ShellAccount{false, "", "e@x"}), QStringLiteral("e@x"));
    EXPECT_EQ(accountFooterName(ShellAccount{false, "", ""}), QStringLiteral("User"));

    const QList<QVariantMap> records{
        {{"id", "k2"}, {"hash", "h2"}, {"title", "Newer"}},
        {{"id", "k1"}, {"hash", "h1"}, {"title", "Older"}},
    };
    // Each of these scores sets just one of the two keys, so it shows that an id or a hash alone
    // is enough to find a record.
    CurrentScore byId;
    byId.id = QStringLiteral("k1");
    CurrentScore byHash;
    byHash.hash = QStringLiteral("h2");
    CurrentScore catalogue;
    catalogue.id = QStringLiteral("catalog:song");
    EXPECT_EQ(findPlayingRecord(records, byId)->value("title"), QVariant("Older"));
    EXPECT_EQ(findPlayingRecord(records, byHash)->value("title"), QVariant("Newer"));
    // An id that matches no record gives no result, and neither does the absence of a score; there
    // is no fallback to the first record.
    EXPECT_FALSE(findPlayingRecord(records, catalogue));
    EXPECT_FALSE(findPlayingRecord(records, std::nullopt));
    // The id is percent-encoded, space to %20 and slash to %2F, so that it reaches the score view
    // as one query value.
    EXPECT_EQ(scoreRouteForRecord({{"id", "a b/c"}}), QStringLiteral("/score?id=a%20b%2Fc"));
}

class FakeUsers : public CurrentUserSource {
public:
    // Changing this announces nothing, so the test builds a new footer after each change.
    std::optional<ShellAccount> user;
    std::optional<ShellAccount> currentUser() const override { return user; }
};

class FakePlayback : public NowPlayingSource {
public:
    bool playing = false;
    int tempo = 96;
    bool isPlaying() const override { return playing; }
    int bpm() const override { return tempo; }
    // The state is set before the signal goes out, so that a listener asking isPlaying() in its
    // slot already gets the new value. pause() keeps the same order.
    void play() override { playing = true; Q_EMIT changed(); }
    void pause() override { playing = false; Q_EMIT changed(); }
};

TEST(ShellFooters, NowPlayingFooterShowsTitleTempoAndToggles) {
    auto source = std::make_shared<FakePlayback>();
    // The record has no title key at all. An empty title, tried at the end, must give the same
    // "Score".
    NowPlayingFooter untitled({{"id", "k"}}, true, source);
    EXPECT_EQ(untitled.title(), QStringLiteral("Score"));
    EXPECT_EQ(untitled.tempoText(), QStringLiteral("96 BPM"));
    untitled.toggleButton()->tap();
    EXPECT_TRUE(source->playing);
    // The same button now has to pause, so what a tap does depends on the state of the source.
    untitled.toggleButton()->tap();
    EXPECT_FALSE(source->playing);
    NowPlayingFooter titled({{"id", "k"}, {"title", "Nocturne"}}, false, source);
    EXPECT_EQ(titled.title(), QStringLiteral("Nocturne"));
    // As the store lists a scan whose title could not be read.
    NowPlayingFooter blank({{"id", "k"}, {"title", ""}}, false, source);
    EXPECT_EQ(blank.title(), QStringLiteral("Score"));
}

TEST(ShellFooters, AnonymousUserIsAGuest) {
    auto users = std::make_shared<FakeUsers>();
    // Has to be in place before the footers are built. The test keeps its own pointer so that it
    // can change the user behind the hook.
    shellHooks().currentUser = users;
    users->user = ShellAccount{true, {}, {}};
    AccountFooter footer(true);
    EXPECT_EQ(footer.name(), QStringLiteral("Guest"));
    users->user = ShellAccount{false, QStringLiteral("Ada"), QStringLiteral("ada@example.com")};
    AccountFooter named(true);
    EXPECT_EQ(named.name(), QStringLiteral("Ada"));
    shellHooks().currentUser = nullptr;
    // Without any user source the footer still works and shows the guest name.
    AccountFooter nobody(true);
    EXPECT_EQ(nobody.name(), QStringLiteral("Guest"));
}

class FakeScores : public CurrentScoreSource {
public:
    // Setting this is not enough for a live shell: the test also emits changed(), which is what
    // makes the sidebar look again.
    std::optional<CurrentScore> score;
    std::optional<CurrentScore> currentScore() const override { return score; }
};

TEST(ShellFooters, SidebarFollowsTheCurrentScore) {
    test::openTestStore();
    // The returned key identifies the stored record. The footer takes its title, "Etude", from
    // that record, as the current score carries none.
    const QString key = test::run(HiveService::instance().saveScan(
        QStringLiteral("origin"), QStringLiteral("<score-partwise/>"), QStringLiteral("Etude")));
    auto scores = std::make_shared<FakeScores>();
    shellHooks().currentScore = scores;
    auto shell = shellAt(QStringLiteral("/library"), 1440);
    EXPECT_FALSE(shell->sidebar()->nowPlayingFooter());
    scores->score = CurrentScore{key, std::nullopt};
    Q_EMIT scores->changed();
    // The same shell gains the footer without being rebuilt. The ASSERT protects the title lookup
    // on the next line from a null pointer.
    ASSERT_TRUE(shell->sidebar()->nowPlayingFooter());
    EXPECT_EQ(shell->sidebar()->nowPlayingFooter()->title(), QStringLiteral("Etude"));
    // A score that is being shown but has no stored record has no title to offer, so the footer
    // goes away again.
    scores->score = CurrentScore{QStringLiteral("not stored"), std::nullopt};
    Q_EMIT scores->changed();
    EXPECT_FALSE(shell->sidebar()->nowPlayingFooter());
    shellHooks().currentScore = nullptr;
    // The store outlasts the test, so the record is removed to keep it out of later lists.
    test::run(HiveService::instance().deleteScan(key));
}

// The footer after a change of the store against the footer of a shell
// built afresh after it.
TEST(ShellFooters, ARenamedOrDeletedRecordReachesTheFooterAsAtAFreshStart) {
    test::openTestStore();
    auto scores = std::make_shared<FakeScores>();
    shellHooks().currentScore = scores;
    // No footer is nullopt, which keeps it distinct from a footer with some title and lets two
    // shells be compared in one step.
    auto footerOf = [](ResponsiveShell& shell) -> std::optional<QString> {
        if (!shell.sidebar()->nowPlayingFooter()) return std::nullopt;
        return shell.sidebar()->nowPlayingFooter()->title();
    };
    const struct {
        const char* name;
        // Starts one change of the store and returns its task, which test::run() carries out. Both
        // keys are passed in, so a case can act on the open record or on the other one.
        std::function<Task<>(QString open, QString other)> change;
        std::optional<QString> footer;
    } cases[] = {
        {"rename the open one",
         [](QString open, QString) {
             return HiveService::instance().updateScanTitle(open, "Nocturne");
         },
         QStringLiteral("Nocturne")},
        {"delete the open one",
         [](QString open, QString) { return HiveService::instance().deleteScan(open); },
         std::nullopt},
        {"delete another one",
         [](QString, QString other) { return HiveService::instance().deleteScan(other); },
         QStringLiteral("Etude")},
        {"rename another one",
         [](QString, QString other) {
             return HiveService::instance().updateScanTitle(other, "Waltz");
         },
         QStringLiteral("Etude")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString open = test::run(HiveService::instance().saveScan(
            QStringLiteral("open-origin"), QStringLiteral("<score-partwise/>"),
            QStringLiteral("Etude")));
        // The second record shows that changes elsewhere leave the footer alone, and that after
        // the open one is deleted the footer does not move on to what is left.
        const QString other = test::run(HiveService::instance().saveScan(
            QStringLiteral("other-origin"), QStringLiteral("<score-partwise/>"),
            QStringLiteral("Air")));
        scores->score = CurrentScore{open, QStringLiteral("open-origin")};
        Q_EMIT scores->changed();
        auto shell = shellAt(QStringLiteral("/library"), 1440);
        // Fixes the starting point: without it, a shell that never had a footer would pass the
        // case that expects none.
        ASSERT_EQ(footerOf(*shell), QStringLiteral("Etude"));
        test::run(c.change(open, other));
        // Lets notifications still waiting in the event queue reach the live shell before it is
        // compared.
        QCoreApplication::processEvents();
        auto fresh = shellAt(QStringLiteral("/library"), 1440);
        EXPECT_EQ(footerOf(*fresh), c.footer);
        // The line above checks the expected title on a shell that read the store after the
        // change. This one checks that the older shell, which could only learn of it by
        // notification, has caught up.
        EXPECT_EQ(footerOf(*shell), footerOf(*fresh));
        // Both shells go before the records do, so the clean-up below no longer has footers to
        // update.
        fresh.reset();
        shell.reset();
        // In the two delete cases one of these keys is already gone, so deleteScan() runs on it a
        // second time.
        for (const QString& key : {open, other}) test::run(HiveService::instance().deleteScan(key));
    }
    shellHooks().currentScore = nullptr;
}

TEST(ShellHooks, ScoreRoutesAskForResolutionOnceBeforeTheirFirstPaint) {
    int calls = 0;
    bool paintedBefore = false;
    RouteSettings seen;
    PaintCounter paints;
    // The hook captures locals of this test by reference, so it must be cleared before they go out
    // of scope.
    shellHooks().resolveScore = [&](const RouteSettings& route, QWidget*) {
        ++calls;
        seen = route;
        // Noted at the moment of the call, since by the end of the test the screen may well have
        // painted. Only the score shell is filtered, so paints of the library shell do not count.
        paintedBefore = paints.count > 0;
    };
    {
        auto score = std::make_unique<ResponsiveShell>(
            generateRoute({QStringLiteral("/score?id=abc"), {}}).settings);
        // Installed before show(), or an early paint could be missed. The counter is declared
        // outside this block and so outlives the shell it filters.
        score->installEventFilter(&paints);
        score->resize(1440, 800);
        score->show();
        // A library route has no score to resolve. If this shell asked too, the final count would
        // be 2.
        auto library = shellAt(QStringLiteral("/library"), 1440);
        // The request need not come during show(), so it is given up to 1000 ms.
        ASSERT_TRUE(test::waitUntil([&] { return calls > 0; }, 1000));
        // One more round of events gives a surplus second request the chance to show up in the
        // count.
        QCoreApplication::processEvents();
    }
    shellHooks().resolveScore = nullptr;
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(paintedBefore) << "the score screen painted before its score was asked for";
    // The query of the route arrives as an argument map: "?id=abc" becomes {"id": "abc"}.
    EXPECT_EQ(seen.arguments, QVariant(QVariantMap{{QStringLiteral("id"), QStringLiteral("abc")}}));
}

}  // namespace
