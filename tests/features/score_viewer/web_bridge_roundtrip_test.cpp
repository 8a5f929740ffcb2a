/*
 * Drives a live web engine page through the controller and reads the outcome back by evaluating
 * scripts in it. Suite set-up loads a probe page once, and the first three tests share that page,
 * its view and its controller. Calls go in by function name, handlers answer from C++, and the
 * page leaves what it got in window globals. These globals last from test to test, so the expected
 * answer counts of 1 and 2 hold only while no earlier test pings.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSignalSpy>
#include <QWebEngineView>

#include "features/score_viewer/bridge/app_web_pages.h"
#include "features/score_viewer/bridge/engine_web_view_controller.h"
#include "features/score_viewer/bridge/js_bridge.h"
#include "web_page_fixture.h"

namespace md {
namespace {

// Ends only after the delay, so the handler's result reaches the page asynchronously. The value is
// taken by copy because the coroutine outlives the call that made it.
Task<QVariant> answerLater(QVariant value) {
    auto wait = delay(20);
    co_await std::move(wait);
    co_return value;
}

QString probeDir() {
    return test::testsDir() + QStringLiteral("/features/score_viewer") + QStringLiteral("/pages");
}

class WebBridgeRoundTrip : public ::testing::Test {
protected:
    static inline QWebEngineView* view = nullptr;
    static inline AppWebPage* page = nullptr;
    static inline std::shared_ptr<EngineWebViewController> controller;

    static void SetUpTestSuite() {
        view = new QWebEngineView;
        page = new AppWebPage(view);
        view->setPage(page);
        controller = std::make_shared<EngineWebViewController>(page);
        view->resize(400, 300);
        view->show();
        qputenv("MELODRIFT_ASSETS_DIR", probeDir().toUtf8());
        // The spy must exist before the load starts. Its wait also succeeds on a failed load,
        // hence the separate check of the signal's argument.
        QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
        page->openAppPage(QStringLiteral("assets/bridge_probe.html"));
        const bool ok = loaded.wait(20000);
        // Unset before the assertions, as a failed one returns at once and would leave the
        // variable set.
        qunsetenv("MELODRIFT_ASSETS_DIR");
        ASSERT_TRUE(ok);
        ASSERT_TRUE(loaded.first().first().toBool());
    }
    static void TearDownTestSuite() {
        controller.reset();
        delete view;
        view = nullptr;
    }
};

TEST_F(WebBridgeRoundTrip, PageCallsReachHandlersAndGetTheirResultsUntilUnregistered) {
    QVariantList received;
    int calls = 0;
    JsHandlerTable table;
    table.emplace_back(QStringLiteral("onPing"), [&](QVariantList args) {
        ++calls;
        received = args;
        return answerLater(QStringLiteral("pong"));
    });
    auto unregister = registerJsHandlers(controller, table);

    // A backtick, ${ and a backslash all have meaning inside a JavaScript template literal, so
    // they show whether arguments are escaped.
    test::run(
        callWebViewFunction(controller, QStringLiteral("ping"), {QStringLiteral("a`${b}\\"), 2.5}));
    ASSERT_TRUE(test::waitUntil([&] { return calls == 1; }, 10000));
    // Two arguments were sent; the page adds the third, an object holding a list.
    ASSERT_EQ(received.size(), 3);
    EXPECT_EQ(received[0].toString(), QStringLiteral("a`${b}\\"));
    EXPECT_DOUBLE_EQ(received[1].toDouble(), 2.5);
    EXPECT_EQ(received[2].toMap().value("k").toList(), (QVariantList{1, 2}));
    ASSERT_TRUE(test::waitUntil(
        [&] { return test::evalJs(page, "window.answers.length").toInt() == 1; }, 10000));
    EXPECT_EQ(test::evalJs(page, "window.answers[0]").toString(), QStringLiteral("pong"));

    unregister();
    test::run(callWebViewFunction(controller, QStringLiteral("ping"), {1, 2}));
    // Waiting for the second answer proves the ping has run its course, so a count still at 1
    // means the handler was not called.
    ASSERT_TRUE(test::waitUntil(
        [&] { return test::evalJs(page, "window.answers.length").toInt() == 2; }, 10000));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(test::evalJs(page, "window.answers[1] === null").toBool());
}

TEST_F(WebBridgeRoundTrip, TextsArriveUnchanged) {
    const QStringList texts = {
        QStringLiteral("plain"),
        QStringLiteral("back`quote and ${interpolation} and $dollar"),
        QStringLiteral("ends in a backslash\\"),
        QStringLiteral("<?xml version=\"1.0\"?>\n<a b='c'>\t\\n \\u0041 </a>\n"),
        QStringLiteral("Ünïcødé ♪ 𝄞"),
    };
    for (const QString& text : texts) {
        test::run(callWebViewFunction(controller, QStringLiteral("echo"), {text}));
        EXPECT_EQ(test::evalJs(page, "window.echoed").toString(), text);
    }
    // The outer braces are the argument list, the inner list its single argument.
    test::run(callWebViewFunction(controller, QStringLiteral("echo"),
                                  {QVariantList{QVariantMap{{"midi", 60}}}}));
    EXPECT_EQ(test::evalJs(page, "JSON.stringify(window.echoed)").toString(),
              QStringLiteral(R"([{"midi":60}])"));
}

TEST_F(WebBridgeRoundTrip, PagesReachNoFilesNoNetworkAndStayPut) {
    test::run(callWebViewFunction(controller, QStringLiteral("tryFile"), {}));
    test::run(callWebViewFunction(controller, QStringLiteral("tryRemote"), {}));
    EXPECT_TRUE(test::waitUntil(
        [&] { return test::evalJs(page, "window.fileResult").toString() != "pending"; }));
    EXPECT_TRUE(test::waitUntil(
        [&] { return test::evalJs(page, "window.remoteResult").toString() != "pending"; }));
    EXPECT_EQ(test::evalJs(page, "window.fileResult").toString(), QStringLiteral("blocked"));
    EXPECT_EQ(test::evalJs(page, "window.remoteResult").toString(), QStringLiteral("blocked"));

    const QUrl before = page->url();
    test::evalJs(page, "location.href = 'https://example.com/'; 1");
    // The condition never holds, so this waits the full 300 ms, giving a navigation time to show.
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(page->url(), before);
    EXPECT_TRUE(test::evalJs(page, "window.open('https://example.com/') === null").toBool());
}

TEST_F(WebBridgeRoundTrip, CallsAfterThePageIsGoneCompleteQuietly) {
    auto* lonely = new AppWebPage;
    auto gone = std::make_shared<EngineWebViewController>(lonely);
    // The controller outlives its page from here on.
    delete lonely;
    EXPECT_NO_THROW(test::run(callWebViewFunction(gone, QStringLiteral("reset"), {})));
    gone->addJavaScriptHandler(QStringLiteral("x"), nullptr);  // no page: nothing to register on
}

}  // namespace
}  // namespace md
