/*
 * Checks how values and calls travel between C++ and a web page, using a fake controller that
 * records them, so no web engine runs. Going out, a value becomes JavaScript source text, the
 * arguments are joined into one call expression, and the fake keeps that expression for
 * comparison. Coming in, a handler table is registered under its names, a handler is called with a
 * list as a page would call it, and its answer is read back. Each test makes its own fake, so no
 * state passes between them.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <limits>

#include "fake_web_view_controller_fixture.h"
#include "features/score_viewer/bridge/js_bridge.h"
#include "support/test_support.h"

namespace md {
namespace {

struct EncodeCase {
    const char* what;
    QVariant value;
    QString expected;
};

TEST(EncodeJsArg, FollowsTheRulesInOrder) {
    QVariantMap note{{"midi", 60}, {"start", 0.5}, {"hand", 1}};
    QVariantList timeline{note, QVariantMap{{"midi", 62}, {"dur", 0.25}}};
    // The expected text is compared character by character. Map keys come out sorted, because
    // QVariantMap orders them: the note is filled as midi, start, hand and expected as hand, midi,
    // start. Text becomes a template literal, which may hold line breaks and quotes as they are. A
    // backslash has to be escaped before a back-quote: in the other order the backslash added for
    // the back-quote would be doubled, and the back-quote would end the literal early.
    const std::vector<EncodeCase> cases = {
        {"true", QVariant(true), "true"},
        {"false", QVariant(false), "false"},
        {"integer", QVariant(400), "400"},
        {"negative integer", QVariant(-3), "-3"},
        {"64-bit integer", QVariant(qint64(1) << 40), "1099511627776"},
        {"real", QVariant(0.8), "0.8"},
        {"whole real keeps its fraction", QVariant(1.0), "1.0"},
        {"negative real", QVariant(-2.5), "-2.5"},
        {"not a number", QVariant(std::nan("")), "NaN"},
        {"infinity", QVariant(std::numeric_limits<double>::infinity()), "Infinity"},
        {"null", QVariant(), "null"},
        {"nullptr", QVariant::fromValue(nullptr), "null"},
        {"list of maps is JSON", QVariant(timeline),
         R"([{"hand":1,"midi":60,"start":0.5},{"dur":0.25,"midi":62}])"},
        {"map", QVariant(QVariantMap{{"a", QVariantList{1, true, QString("x")}}}),
         R"({"a":[1,true,"x"]})"},
        {"string list", QVariant(QStringList{"a", "b"}), R"(["a","b"])"},
        {"plain text", QVariant(QString("hello")), "`hello`"},
        {"digits stay text", QVariant(QString("123")), "`123`"},
        {"back-quote", QVariant(QString("a`b")), "`a\\`b`"},
        {"interpolation", QVariant(QString("${x}")), "`\\${x}`"},
        {"trailing backslash", QVariant(QString("dir\\")), "`dir\\\\`"},
        {"backslash before back-quote", QVariant(QString("\\`")), "`\\\\\\``"},
        {"line breaks and quotes stay", QVariant(QString("<a b=\"1\">\n'x'</a>")),
         "`<a b=\"1\">\n'x'</a>`"},
        {"empty text", QVariant(QString()), "``"},
    };
    for (const auto& c : cases) EXPECT_EQ(_encodeJsArg(c.value), c.expected) << c.what;
}

TEST(CallWebViewFunction, EvaluatesOneCallExpression) {
    auto page = std::make_shared<test::FakeWebViewController>();
    test::run(callWebViewFunction(page, QStringLiteral("setCursor"), {3, 0}));
    test::run(callWebViewFunction(page, QStringLiteral("reset"), {}));
    // The dollar sign is expected escaped here although no brace follows it.
    test::run(
        callWebViewFunction(page, QStringLiteral("loadScore"), {QStringLiteral("<x a='$1'/>")}));
    test::run(callWebViewFunction(page, QStringLiteral("setLandscapeMode"), {true, false}));
    EXPECT_EQ(page->evaluated,
              (QStringList{"setCursor(3, 0);", "reset();", "loadScore(`<x a='\\$1'/>`);",
                           "setLandscapeMode(true, false);"}));
}

TEST(CallWebViewFunction, APageThatIsGoneFailsNobody) {
    auto page = std::make_shared<test::FakeWebViewController>();
    page->pageGone = true;
    test::LogCapture logs;
    EXPECT_NO_THROW(test::run(callWebViewFunction(page, QStringLiteral("setCursor"), {1, 2})));
    // A null controller is accepted as well as one whose page is gone.
    EXPECT_NO_THROW(test::run(callWebViewFunction(nullptr, QStringLiteral("reset"), {})));
    EXPECT_TRUE(logs.contains(QStringLiteral("[WebView] call to setCursor dropped")));
}

TEST(RegisterJsHandlers, RegistersInOrderAndUnregistersEveryName) {
    auto page = std::make_shared<test::FakeWebViewController>();
    QVariantList seen;
    JsHandlerTable table;
    // The names are deliberately not alphabetical, so a table that got sorted on the way would
    // fail the order checks.
    table.emplace_back("onB", syncJsHandler([&](const QVariantList& a) {
                           seen = a;
                           return QVariant(42);
                       }));
    table.emplace_back("onA", syncJsHandler([](const QVariantList&) { return QVariant(); }));
    auto unregister = registerJsHandlers(page, table);
    EXPECT_EQ(page->added, (QStringList{"onB", "onA"}));

    const QVariant answer = test::run(page->handlers.at("onB")(QVariantList{1, "x"}));
    EXPECT_EQ(answer, QVariant(42));
    EXPECT_EQ(seen, (QVariantList{1, "x"}));

    unregister();
    EXPECT_EQ(page->removed, (QStringList{"onB", "onA"}));
    EXPECT_TRUE(page->handlers.empty());
}

}  // namespace
}  // namespace md
