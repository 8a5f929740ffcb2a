/*
 * Follows a route name from its text to the widget on screen. The first tests call the route
 * generator and the name-to-view lookup directly and compare plain values, without a navigator.
 * The NavigatorTest cases then drive the shared AppRouter, which keeps a stack of routes inside a
 * QStackedWidget, and check the stack by its names, its top widget and the results that pushes
 * deliver. Router, registries and analytics are singletons, so each test starts from a new
 * navigator on "/library" and what it registers is taken out again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QStackedWidget>

#include "core/analytics.h"
#include "features/auth/screens/login_screen.h"
#include "features/splash/splash_screen.h"
#include "routing/app_router.h"
#include "routing/page_routes.h"
#include "routing/page_screens.h"
#include "routing/shell_routes.h"
#include "shell/placeholder_view.h"
#include "shell/responsive_shell.h"
#include "shell/shell_frame.h"
#include "support/test_support.h"

using namespace md;

namespace {

// One row of the generator's table: the settings that go in and the route, name and arguments that
// must come out.
struct RouteCase {
    const char* name;          // incoming name (nullptr: no name)
    QVariant args;             // incoming arguments
    PageRoutes route;          // route found
    const char* outName;       // normalised name
    QVariant outArgs;          // normalised arguments
};

// Builds an argument map; a key given twice keeps its last value, because insert overwrites.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> items) {
    QVariantMap m;
    for (const auto& [k, v] : items) m.insert(k, v);
    return m;
}

TEST(RouteGenerator, TableOfNamesArgumentsAndDeepLinks) {
    // In a deep link the segment after /melodrift/scores/ becomes the slug and wins over one in
    // the query: "new?slug=old&x=1" gives slug "new" and x "1". Further segments such as "/extra"
    // are dropped, and an empty segment leads to the library. The rebuilt name lists its query
    // keys in alphabetical order, so "from" stands before "slug", and a space is written as "+".
    const QList<RouteCase> cases{
        {"/", {}, PageRoutes::splash, "/", {}},
        {nullptr, {}, PageRoutes::splash, "/", {}},
        {"/login", {}, PageRoutes::login, "/login", {}},
        {"/scan", {}, PageRoutes::scanner, "/scan", {}},
        {"/processing", {}, PageRoutes::processing, "/processing", {}},
        {"/score", QStringLiteral("abc"), PageRoutes::scoreViewer, "/score", QStringLiteral("abc")},
        {"/library", {}, PageRoutes::library, "/library", {}},
        {"/import", {}, PageRoutes::importHub, "/import", {}},
        {"/settings", {}, PageRoutes::settings, "/settings", {}},
        {"/audio-import", map({{"source", "youtube"}}), PageRoutes::audioImport, "/audio-import",
         map({{"source", "youtube"}})},
        {"/discover", map({{"slug", "fur-elise"}}), PageRoutes::discover, "/discover", map({{"slug", "fur-elise"}})},
        {"/piano-mode", {}, PageRoutes::pianoMode, "/piano-mode", {}},
        {"/onboarding", {}, PageRoutes::onboarding, "/onboarding", {}},
        {"/training", {}, PageRoutes::training, "/training", {}},
        {"/practice", {}, PageRoutes::practice, "/practice", {}},
        {"/academy", {}, PageRoutes::academy, "/academy", {}},
        // Deep links.
        {"/melodrift/scores", {}, PageRoutes::library, "/library", {}},
        {"/melodrift/scores/", {}, PageRoutes::library, "/library", {}},
        {"/melodrift/scores//more", {}, PageRoutes::library, "/library", {}},
        {"/melodrift/scores/moonlight-sonata", {}, PageRoutes::scoreViewer, "/score?slug=moonlight-sonata",
         map({{"slug", "moonlight-sonata"}})},
        {"/melodrift/scores/moonlight-sonata/extra?from=mail", {}, PageRoutes::scoreViewer,
         "/score?from=mail&slug=moonlight-sonata", map({{"from", "mail"}, {"slug", "moonlight-sonata"}})},
        {"/melodrift/scores/new?slug=old&x=1", {}, PageRoutes::scoreViewer, "/score?slug=new&x=1",
         map({{"slug", "new"}, {"x", "1"}})},
        // A query wins over passed arguments and stays in the name.
        {"/score?id=abc", QStringLiteral("other"), PageRoutes::scoreViewer, "/score?id=abc", map({{"id", "abc"}})},
        {"/score?title=a%20b", {}, PageRoutes::scoreViewer, "/score?title=a+b", map({{"title", "a b"}})},
        // Unknown paths open the splash under their own name.
        {"/nowhere?x=1", {}, PageRoutes::splash, "/nowhere?x=1", map({{"x", "1"}})},
        {"/library/extra", {}, PageRoutes::splash, "/library/extra", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(no name)");
        RouteSettings in;
        // The name stays unset for the nullptr row, which is a different input from an empty
        // string.
        if (c.name) in.name = QString::fromUtf8(c.name);
        in.arguments = c.args;
        const GeneratedRoute out = AppRouter::onGenerateRoute(in);
        EXPECT_EQ(out.route, c.route);
        // A missing name is compared as an empty string, so it shows up as a failed check against
        // the expected name.
        EXPECT_EQ(out.settings.name.value_or(QString()), QString::fromUtf8(c.outName));
        EXPECT_EQ(out.settings.arguments, c.outArgs);
        // The shell flag has no column of its own; it must agree with isShellRoute for the
        // expected route.
        EXPECT_EQ(out.shell, isShellRoute(c.route));
    }
}

// Only the exact argument "link" turns the mode on; another text or no argument leaves it off.
TEST(RouteGenerator, LoginLinkModeOnlyForTheTextLink) {
    EXPECT_TRUE(generateRoute({QStringLiteral("/login"), QStringLiteral("link")}).loginLinkMode);
    EXPECT_FALSE(generateRoute({QStringLiteral("/login"), QStringLiteral("other")}).loginLinkMode);
    EXPECT_FALSE(generateRoute({QStringLiteral("/login"), {}}).loginLinkMode);
    // A query replaces the "link" argument.
    EXPECT_FALSE(generateRoute({QStringLiteral("/login?a=1"), QStringLiteral("link")}).loginLinkMode);
}

TEST(RouteGenerator, ArgumentsReadFromTheQueryAreMarked) {
    const QVariantMap pushed{{"source", "youtube"}, {"url", "https://a.b/c"}};
    EXPECT_FALSE(generateRoute({QStringLiteral("/audio-import"), pushed}).settings.argumentsFromQuery);
    const GeneratedRoute outside =
        generateRoute({QStringLiteral("/audio-import?source=youtube&url=x"), pushed});
    EXPECT_TRUE(outside.settings.argumentsFromQuery);
    EXPECT_EQ(outside.settings.arguments.toMap().value("url").toString(), QStringLiteral("x"));
}

TEST(ShellRoutes, RouteNameToView) {
    // The query plays no part in the lookup: "/score?id=x" finds the viewer. An unknown name ends
    // at the library, as does a missing one.
    const QList<QPair<QString, ShellView>> table{
        {"/library", ShellView::library},       {"/import", ShellView::importHub},
        {"/scan", ShellView::scanner},          {"/audio-import", ShellView::audioImport},
        {"/settings", ShellView::settings},     {"/piano-mode", ShellView::pianoMode},
        {"/score?id=x", ShellView::scoreViewer}, {"/processing", ShellView::processing},
        {"/practice", ShellView::trainingHub},  {"/discover", ShellView::discover},
        {"/academy", ShellView::academy},       {"/elsewhere", ShellView::library},
    };
    for (const auto& [name, view] : table) EXPECT_EQ(routeToShellView(name), view) << name.toStdString();
    EXPECT_EQ(routeToShellView(std::nullopt), ShellView::library);
    EXPECT_EQ(slugArgument(map({{"slug", "s"}})), QStringLiteral("s"));
    // The slug has to be a string inside a map. The number 3 is not converted to "3", and a bare
    // string is not taken as the slug.
    EXPECT_EQ(slugArgument(map({{"slug", 3}})), std::nullopt);
    EXPECT_EQ(slugArgument(QStringLiteral("s")), std::nullopt);
}

// Gives each test a navigator whose only route is "/library".
class NavigatorTest : public ::testing::Test {
protected:
    // The navigator is created without a parent, so the unique_ptr owns it and deletes it with the
    // fixture, after TearDown.
    void SetUp() override { nav.reset(AppRouter::instance().createNavigator(nullptr, QStringLiteral("/library"))); }
    void TearDown() override {
        // Registrations outlive a test unless they are removed. The discover factory registered
        // below captures a local variable by reference, so it must not be called once its test has
        // ended.
        PageScreenRegistry::instance().unregisterScreen(PageRoutes::onboarding);
        ShellViewRegistry::instance().unregisterView(ShellView::discover);
    }
    // The widget of the top route. The cast relies on the navigator being a QStackedWidget.
    QWidget* top() const {
        return static_cast<QStackedWidget*>(AppRouter::instance().navigatorWidget())->currentWidget();
    }
    std::unique_ptr<QWidget> nav;
};

// Keeps the screen names of the "screen_view" events.
class ScreenViews final : public AnalyticsService {
public:
    QStringList names;
    void logEvent(const QString& name, const QVariantMap& parameters) override {
        if (name == QStringLiteral("screen_view"))
            names << parameters.value(QStringLiteral("screen_name")).toString();
    }
    void setUserId(const QString&) override {}
    void setUserProperty(const QString&, const QString&) override {}
};

// A route is logged when it becomes the top, whether it was pushed, put in place of another or
// uncovered by a pop. That is why "/import" appears twice in the expected list: first as the
// replacement, then when "Page 2" and the unnamed page above it are gone.
TEST_F(NavigatorTest, TheRouteObserverLogsEveryNamedRouteThatBecomesTheTop) {
    auto views = std::make_shared<ScreenViews>();
    Analytics::instance().attach(views);
    auto& r = AppRouter::instance();
    auto settings = r.pushNamed(QStringLiteral("/settings"));
    r.pushReplacementNamed(QStringLiteral("/import"));
    auto unnamed = r.pushPage(new QWidget);  // no name: not a screen
    auto named = r.pushPage(new QWidget, QStringLiteral("Page 2"));
    r.pop();  // uncovers the unnamed page
    r.pop();  // uncovers /import
    r.pop();  // uncovers /library
    r.pop();  // refused on the last route: nothing becomes the top
    r.pushNamedAndRemoveAll(QStringLiteral("/login"));
    // Detached before the check, so that later tests do not report to this recorder.
    Analytics::instance().detachForTesting();
    EXPECT_EQ(views->names, (QStringList{"/settings", "/import", "Page 2", "/import", "/library",
                                         "/login"}));
}

// Each route replaces the one before it, so the stack does not grow while the table is walked.
TEST_F(NavigatorTest, EachRouteShowsItsScreenOrShellView) {
    auto& r = AppRouter::instance();
    const QList<QPair<QString, ShellView>> shellRoutes{
        {"/scan", ShellView::scanner}, {"/processing", ShellView::processing},
        {"/score", ShellView::scoreViewer}, {"/library", ShellView::library},
        {"/import", ShellView::importHub}, {"/settings", ShellView::settings},
        {"/audio-import", ShellView::audioImport}, {"/discover", ShellView::discover},
        {"/piano-mode", ShellView::pianoMode}, {"/practice", ShellView::trainingHub},
        {"/academy", ShellView::academy}};
    for (const auto& [name, view] : shellRoutes) {
        r.pushReplacementNamed(name);
        auto* shell = dynamic_cast<ResponsiveShell*>(top());
        // An ASSERT, because the next line uses the pointer.
        ASSERT_NE(shell, nullptr) << name.toStdString();
        EXPECT_EQ(shell->view(), view);
    }
    r.pushReplacementNamed(QStringLiteral("/"));
    EXPECT_NE(dynamic_cast<SplashScreen*>(top()), nullptr);
    // An unknown path shows the splash but keeps its own name as the current route.
    r.pushReplacementNamed(QStringLiteral("/unknown/path"));
    EXPECT_NE(dynamic_cast<SplashScreen*>(top()), nullptr);
    EXPECT_EQ(r.currentRoute(), QStringLiteral("/unknown/path"));
    r.pushReplacementNamed(QStringLiteral("/login"), QStringLiteral("link"));
    auto* login = dynamic_cast<LoginScreen*>(top());
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->linkMode());
    // Not registered yet: a placeholder that says what will be there.
    r.pushReplacementNamed(QStringLiteral("/onboarding"));
    EXPECT_NE(dynamic_cast<PlaceholderView*>(top()), nullptr);
    r.pushReplacementNamed(QStringLiteral("/training"));
    EXPECT_NE(dynamic_cast<PlaceholderView*>(top()), nullptr);
}

// The factories run during the push itself: the arguments are compared right after it, with no
// wait in between.
TEST_F(NavigatorTest, RegisteredScreensReceiveTheirRouteAndArguments) {
    QVariant seen;
    ShellViewRegistry::instance().registerView(ShellView::discover, [&](const QVariant& args, QWidget* parent) {
        seen = args;
        return new QWidget(parent);
    });
    PageScreenRegistry::instance().registerScreen(PageRoutes::onboarding, [](const GeneratedRoute&, QWidget* p) {
        auto* w = new QWidget(p);
        w->setObjectName(QStringLiteral("Onboarding"));
        return w;
    });
    auto& r = AppRouter::instance();
    QVariantMap args{{QStringLiteral("slug"), QStringLiteral("clair-de-lune")}};
    r.pushReplacementNamed(QStringLiteral("/discover"), args);
    EXPECT_EQ(seen, QVariant(args));
    // The deep link is turned into the viewer's route, and the current arguments carry the slug
    // taken from its path.
    r.pushReplacementNamed(QStringLiteral("/melodrift/scores/x"));
    EXPECT_EQ(r.currentArguments(), QVariant(QVariantMap{{QStringLiteral("slug"), QStringLiteral("x")}}));
    r.pushReplacementNamed(QStringLiteral("/onboarding"));
    EXPECT_EQ(top()->objectName(), QStringLiteral("Onboarding"));
}

// Every push hands back a task that completes when its route leaves the stack. A pop passes its
// value on; being replaced or removed completes the task with an invalid QVariant.
TEST_F(NavigatorTest, PushReplacePopAndResults) {
    auto& r = AppRouter::instance();
    EXPECT_FALSE(r.canPop());
    auto pushed = r.pushNamed(QStringLiteral("/settings"));
    EXPECT_EQ(r.routeNames(), (QStringList{"/library", "/settings"}));
    r.pushReplacementNamed(QStringLiteral("/import"));
    // The replaced route's push completes without a value.
    EXPECT_FALSE(test::run(std::move(pushed)).isValid());
    auto second = r.pushNamed(QStringLiteral("/login"), QStringLiteral("link"));
    // Ends "/login" and hands true to the task of its push, while "/import" becomes the top again.
    r.pop(true);
    EXPECT_EQ(test::run(std::move(second)), QVariant(true));
    EXPECT_EQ(r.currentRoute(), QStringLiteral("/import"));
    r.pop();
    EXPECT_EQ(r.routeNames(), (QStringList{"/library"}));
    r.pop();  // never empties the navigator
    EXPECT_EQ(r.depth(), 1);
    auto third = r.pushNamed(QStringLiteral("/score?id=1"));
    // Clears both "/library" and the viewer, so the viewer's waiting push has to complete as well.
    r.pushNamedAndRemoveAll(QStringLiteral("/login"));
    EXPECT_EQ(r.routeNames(), (QStringList{"/login"}));
    EXPECT_FALSE(test::run(std::move(third)).isValid());
}

// The router takes over a pushed page: once popped, the page is deleted without the caller's help.
TEST_F(NavigatorTest, APushedPageShowsOnTopAndIsDeletedWhenPopped) {
    auto& r = AppRouter::instance();
    // A QPointer turns null when its widget is deleted, which makes the deletion visible at the
    // end.
    QPointer<QWidget> page = new QWidget;
    auto pushed = r.pushPage(page, QStringLiteral("leaderboard"));
    EXPECT_EQ(top(), page.data());
    EXPECT_TRUE(r.isTop(page));
    EXPECT_EQ(r.routeNames(), (QStringList{"/library", "leaderboard"}));
    r.pop(7);
    EXPECT_EQ(test::run(std::move(pushed)), QVariant(7));
    EXPECT_EQ(r.routeNames(), (QStringList{"/library"}));
    // The page is removed with a deferred delete, which otherwise waits for the event loop.
    // Sending these events here carries it out before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
}

// Going back pops while there is a route below. With a lone route other than the library, here
// "/score?id=abc", it puts the library in its place.
TEST_F(NavigatorTest, AppBackNeverLeavesAnEmptyNavigator) {
    auto& r = AppRouter::instance();
    r.pushReplacementNamed(QStringLiteral("/score?id=abc"));
    appBack(nullptr);
    EXPECT_EQ(r.routeNames(), (QStringList{"/library"}));
    appBack(nullptr);  // on the library itself nothing happens
    EXPECT_EQ(r.routeNames(), (QStringList{"/library"}));
    auto pushed = r.pushNamed(QStringLiteral("/settings"));
    appBack(nullptr);
    EXPECT_EQ(r.routeNames(), (QStringList{"/library"}));
}

TEST_F(NavigatorTest, AViewerOpenedAgainTakesThePlaceOfOneFurtherDown) {
    // A scan started over a viewer that ends in another viewer, a score
    // opened from the desktop over the processing screen, the footer's score
    // opened from a viewer: one viewer stays, and back leads below it.
    struct Case {
        const char* name;
        std::function<void(AppRouter&)> go;
        QStringList routes;
    };
    // The first case builds library, viewer 1, processing and then replaces the top with viewer 2.
    // Viewer 1 must drop out from underneath, which leaves "/library" and "/score?id=2". In the
    // last case "/settings" lay above viewer 1 and stays.
    const std::vector<Case> cases{
        {"replacing the screen above a viewer",
         [](AppRouter& r) {
             auto scan = r.pushNamed(QStringLiteral("/processing"));
             r.pushReplacementNamed(QStringLiteral("/score?id=2"));
         },
         {"/library", "/score?id=2"}},
        {"pushed over a viewer",
         [](AppRouter& r) { auto again = r.pushNamed(QStringLiteral("/score?id=2")); },
         {"/library", "/score?id=2"}},
        {"pushed over another screen above a viewer",
         [](AppRouter& r) {
             auto settings = r.pushNamed(QStringLiteral("/settings"));
             auto again = r.pushNamed(QStringLiteral("/score?id=2"));
         },
         {"/library", "/settings", "/score?id=2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& r = AppRouter::instance();
        // The cases share one navigator, so each begins by clearing what the last one left.
        r.pushNamedAndRemoveAll(QStringLiteral("/library"));
        auto viewer = r.pushNamed(QStringLiteral("/score?id=1"));
        QPointer<QWidget> first = top();
        c.go(r);
        EXPECT_EQ(r.routeNames().join(' '), c.routes.join(' '));
        // The push of the removed viewer completes without a value, so code waiting on it is not
        // left hanging.
        EXPECT_FALSE(test::run(std::move(viewer)).isValid());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(first.isNull()) << "the older viewer is still alive";
        r.pop();
        // One pop must lead to the route just below the new viewer: "/library /settings" in the
        // third case, "/library" in the others.
        EXPECT_EQ(r.routeNames().join(' '), c.routes.mid(0, c.routes.size() - 1).join(' '));
    }
}

// A guard is tied to a widget and guards the route which contains it. While that route is the top,
// a pop is refused and the guard's callback runs instead.
TEST_F(NavigatorTest, PopGuardRefusesThePopAndAsksItsWidget) {
    auto& r = AppRouter::instance();
    auto pushed = r.pushNamed(QStringLiteral("/settings"));
    QWidget* inner = static_cast<ResponsiveShell*>(top())->viewWidget();
    int refused = 0;
    // The callback swaps the guarded route for "/import". A replacement is not held up by the
    // guard, so the stack changes although the pop was refused.
    r.addPopGuard(inner, [&] {
        ++refused;
        r.pushReplacementNamed(QStringLiteral("/import"));
    });
    r.pop();
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(r.routeNames(), (QStringList{"/library", "/import"}));
    // The guard went with its route: pops work again.
    test::waitUntil([] { return false; }, 20);
    // This pop removes "/import", and the count stays at 1 because the guard's route is no longer
    // there.
    r.pop();
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(r.routeNames(), (QStringList{"/library"}));
    // A guard below the top route leaves the top's pop alone.
    r.addPopGuard(static_cast<ResponsiveShell*>(top())->viewWidget(), [&] { ++refused; });
    // Now the guard sits on "/library" with "/settings" above it, so the pop takes "/settings"
    // away without asking.
    auto again = r.pushNamed(QStringLiteral("/settings"));
    r.pop();
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(r.depth(), 1);
    // On the last route a guarded pop still reaches the guard.
    r.pop();
    EXPECT_EQ(refused, 2);
}

// A widget belongs to the route whose page contains it. It counts as shown while that route is on
// the stack, even when covered, but as top only while nothing lies above it.
TEST_F(NavigatorTest, RouteMembershipOfWidgets) {
    auto& r = AppRouter::instance();
    QPointer<QWidget> first = top();
    QWidget* inner = static_cast<ResponsiveShell*>(first.data())->viewWidget();
    EXPECT_TRUE(r.isShown(inner));
    EXPECT_TRUE(r.isTop(inner));
    auto pushed = r.pushNamed(QStringLiteral("/settings"));
    EXPECT_TRUE(r.isShown(inner));
    EXPECT_FALSE(r.isTop(inner));
    // Takes out a route that is not the top; "/settings" above it stays where it is.
    r.removeRouteOf(inner);
    EXPECT_EQ(r.routeNames(), (QStringList{"/settings"}));
    EXPECT_FALSE(r.isShown(inner));
    QWidget loose;
    EXPECT_TRUE(r.isShown(&loose));  // outside any route
}

}  // namespace
