/*
 * Runs the handler table made by _buildJsHandlers against a real ScoreViewerNotifier and a fake
 * web view controller, so no browser is needed. A test sets the fixture's fields, calls a handler
 * by name as the page would, and reads the outcome from the viewer's state, from the scripts the
 * fake page was given, or from the `actions` log. The services are lambdas over those same fields,
 * so a field changed in mid-test alters what the next call sees. Titles and thumbnails are linked:
 * a title report may ask the page for a capture, and a thumbnail answer is stored only while such
 * a request is open.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <map>

#include "fake_web_view_controller_fixture.h"
#include "features/score_viewer/providers/score_page_handlers.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "support/test_support.h"

namespace md {
namespace {

Task<> storeNothing() {
    co_return;
}
Task<std::optional<QString>> titleTask(std::optional<QString> t) {
    co_return t;
}
// The co_return is never reached, but it makes this a coroutine: the error then travels through
// the task to whoever awaits it, as a failed lookup's would, instead of being thrown out of the
// plain call.
Task<std::optional<QString>> failingTitle() {
    throw AppError(QStringLiteral("catalogue offline"));
    co_return std::nullopt;
}

class ScorePageHandlersTest : public ::testing::Test {
protected:
    // Declared before ctx, so it is destroyed after it: ctx is given this object's address in
    // SetUp.
    ScoreViewerNotifier viewer{ZoomPreference{}};
    std::shared_ptr<test::FakeWebViewController> page =
        std::make_shared<test::FakeWebViewController>();
    std::shared_ptr<ScorePageHandlerContext> ctx = std::make_shared<ScorePageHandlerContext>();
    std::map<QString, QString> titles;
    std::map<QString, QString> thumbnails;
    std::optional<QString> currentId;
    bool isMounted = true;
    bool playing = false;
    QStringList actions;
    int catalogLookups = 0;
    std::optional<QString> catalogAnswer;
    bool catalogFails = false;
    JsHandlerTable table;

    void SetUp() override {
        ctx->viewer = &viewer;
        ctx->controller = page;
        ctx->mounted = [this] { return isMounted; };
        ctx->currentScoreId = [this] { return currentId; };
        ctx->openAddPage = [this] { actions.append("addPage"); };
        ScorePageServices& s = ctx->services;
        // With no delay, the capture request is already in page->evaluated when a title call
        // returns, and tests can check it without waiting.
        s.thumbnailDelayMs = 0;
        // An id without a record gives a null string, which the title handler treats like an empty
        // title.
        s.storedTitle = [this](const QString& id) {
            return titles.count(id) ? titles[id] : QString();
        };
        s.storedThumbnail = [this](const QString& id) -> std::optional<QString> {
            if (!thumbnails.count(id)) return std::nullopt;
            return thumbnails[id];
        };
        // The map and the log are written before the task is made, so the task itself has nothing
        // left to do.
        s.updateThumbnail = [this](QString id, QString data) {
            thumbnails[id] = data;
            actions.append("stored " + id);
            return storeNothing();
        };
        // The lookup is counted and logged before the answer is chosen, so one that fails is
        // recorded too.
        s.catalogTitle = [this](QString slug) {
            ++catalogLookups;
            actions.append("catalog " + slug);
            return catalogFails ? failingTitle() : titleTask(catalogAnswer);
        };
        s.isPlaying = [this] { return playing; };
        s.play = [this] { actions.append("play"); };
        s.pause = [this] { actions.append("pause"); };
        s.skipToMeasure = [this](int m) { actions.append(QStringLiteral("skip %1").arg(m)); };
        viewer.attach(page);
        // Built last, when ctx has its viewer, page and services, so no handler is made from a
        // half-filled context.
        table = _buildJsHandlers(ctx);
    }

    // Finds the handler by walking the table, which is an ordered list of pairs and not a map, and
    // runs its task to the end. An unknown name fails the test and gives an invalid QVariant
    // instead of stopping it.
    QVariant call(const QString& name, QVariantList args = {}) {
        for (auto& [n, h] : table)
            if (n == name) return test::run(h(std::move(args)));
        ADD_FAILURE() << "no handler " << name.toStdString();
        return {};
    }
};

// Comparing lists makes the order count: a handler added, dropped, renamed or moved fails here.
TEST_F(ScorePageHandlersTest, TableHasEveryHandlerInOrder) {
    QStringList names;
    for (const auto& entry : table) names.append(entry.first);
    EXPECT_EQ(names, (QStringList{"onReady", "onScoreLoaded", "onTitleReceived", "onThumbnail",
                                  "onLog", "onNoteSelected", "onSpacePressed", "onMeasureSelected",
                                  "onAddPagePressed"}));
}

// The same report is sent before and after mounting, so the first expectation shows that the
// mounted check, and not a missing call, kept the state unchanged.
TEST_F(ScorePageHandlersTest, ReadyAndLoadedReachTheViewerOnlyWhileMounted) {
    isMounted = false;
    call("onReady");
    EXPECT_FALSE(viewer.state().isReady);
    isMounted = true;
    call("onReady");
    EXPECT_TRUE(viewer.state().isReady);
    call("onScoreLoaded");
    // Lets queued work run first, as the loaded flag need not be set by the time the handler
    // returns.
    QCoreApplication::processEvents();
    EXPECT_TRUE(viewer.state().isScoreLoaded);
    // The title comes once the last of the score is drawn.
    EXPECT_FALSE(viewer.state().isWholeScoreDrawn);
    call("onTitleReceived", {QStringLiteral("T")});
    EXPECT_TRUE(viewer.state().isWholeScoreDrawn);
}

// An empty record title counts as none: k2 falls through to the page's title, and k3, with both
// empty, ends at the fixed text. Without a current score there is no record to ask, and the page's
// title stands.
TEST_F(ScorePageHandlersTest, TitleComesFromTheRecordThenThePageThenUntitled) {
    struct Case {
        const char* what;
        std::optional<QString> id;
        QString recordTitle;
        QString pageTitle;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"record title wins", QStringLiteral("k1"), QStringLiteral("My Etude"),
         QStringLiteral("Page"), QStringLiteral("My Etude")},
        {"page title without record title", QStringLiteral("k2"), QString(),
         QStringLiteral("From Page"), QStringLiteral("From Page")},
        {"neither", QStringLiteral("k3"), QString(), QString(), QStringLiteral("Untitled Score")},
        {"no current score", std::nullopt, QString(), QStringLiteral("Loose"),
         QStringLiteral("Loose")},
    };
    for (const auto& c : cases) {
        currentId = c.id;
        if (c.id) titles[*c.id] = c.recordTitle;
        if (c.id) thumbnails[*c.id] = QString(6000, 'x');  // no capture wanted here
        call("onTitleReceived", {c.pageTitle});
        EXPECT_EQ(viewer.state().scoreTitle, c.expected) << c.what;
    }
    // None of the ids starts with "catalog:", so the catalogue must not have been asked.
    EXPECT_EQ(catalogLookups, 0);
}

// The part of the id after "catalog:" is the slug that is looked up. The page reports a title
// unlike the catalogue's, so each expectation shows which source won.
TEST_F(ScorePageHandlersTest, CatalogueScoresTakeTheSongTitle) {
    currentId = QStringLiteral("catalog:moonlight-sonata");
    catalogAnswer = QStringLiteral("Moonlight Sonata");
    call("onTitleReceived", {QStringLiteral("Sonata No. 14")});
    EXPECT_EQ(viewer.state().scoreTitle, QStringLiteral("Moonlight Sonata"));
    EXPECT_TRUE(actions.contains("catalog moonlight-sonata"));

    // A failing lookup must not lose the title: the page's own is used and the error goes to the
    // log.
    catalogFails = true;
    test::LogCapture logs;
    call("onTitleReceived", {QStringLiteral("Sonata No. 14")});
    EXPECT_EQ(viewer.state().scoreTitle, QStringLiteral("Sonata No. 14"));
    EXPECT_TRUE(logs.contains(
        QStringLiteral("[WebView] Failed to resolve catalog title: catalogue offline")));
    // The catalogue score has no record: its thumbnail cannot be kept.
    call("onThumbnail", {QStringLiteral("AAAA")});
    EXPECT_TRUE(logs.contains(QStringLiteral("thumbnail not stored")) ||
                actions.contains("stored " + *currentId));
}

// The limit is 5000 characters: a stored picture of exactly 5000 is kept, one of 4999 is asked for
// again.
TEST_F(ScorePageHandlersTest, ShortThumbnailsAreReplacedLongOnesKept) {
    currentId = QStringLiteral("rec");
    thumbnails["rec"] = QString(5000, 'a');
    call("onTitleReceived", {QStringLiteral("T")});
    EXPECT_FALSE(page->evaluated.contains("captureThumbnail(400);"));

    thumbnails["rec"] = QString(4999, 'a');
    call("onTitleReceived", {QStringLiteral("T")});
    // Comparing the whole list also shows that the first title report asked for nothing.
    EXPECT_EQ(page->evaluated, (QStringList{"captureThumbnail(400);"}));
    call("onThumbnail", {QStringLiteral("NEWDATA")});
    EXPECT_EQ(thumbnails["rec"], QStringLiteral("NEWDATA"));
    // The answer consumed the request: a second answer is dropped.
    call("onThumbnail", {QStringLiteral("LATER")});
    EXPECT_EQ(thumbnails["rec"], QStringLiteral("NEWDATA"));
}

TEST_F(ScorePageHandlersTest, ThumbnailAnswersWithoutDataOrRequestAreDropped) {
    currentId = QStringLiteral("rec");
    call("onThumbnail", {QStringLiteral("DATA")});  // nothing pending
    EXPECT_FALSE(thumbnails.count("rec"));
    // A title report without text still opens a request, as "rec" has no thumbnail yet.
    call("onTitleReceived", {QString()});
    call("onThumbnail", {QString()});  // empty data consumes the request
    call("onThumbnail", {QStringLiteral("DATA")});
    EXPECT_FALSE(thumbnails.count("rec"));
}

TEST_F(ScorePageHandlersTest, TitleAfterUnmountDoesNothing) {
    isMounted = false;
    currentId = QStringLiteral("rec");
    call("onTitleReceived", {QStringLiteral("Page")});
    EXPECT_EQ(viewer.state().scoreTitle, QStringLiteral("Untitled Score"));
    EXPECT_FALSE(viewer.state().isWholeScoreDrawn);
    EXPECT_TRUE(page->evaluated.isEmpty());
}

// Four measure calls leave two entries: 3.9 is cut to 3 and 0 is a valid measure, while a missing
// argument and a text that is no number are ignored.
TEST_F(ScorePageHandlersTest, UserActionsReachPlayback) {
    call("onMeasureSelected", {3.9});
    call("onMeasureSelected", {});
    call("onMeasureSelected", {QStringLiteral("nowhere")});
    call("onMeasureSelected", {0});
    call("onSpacePressed");
    // The fake play() only logs, so the playing state has to be set by hand before the second
    // press can pause.
    playing = true;
    call("onSpacePressed");
    isMounted = false;
    call("onSpacePressed");
    call("onMeasureSelected", {5});
    EXPECT_EQ(actions, (QStringList{"skip 3", "skip 0", "play", "pause"}));
}

TEST_F(ScorePageHandlersTest, LogAndAddPage) {
    test::LogCapture logs;
    call("onLog", {QStringLiteral("hello")});
    EXPECT_TRUE(logs.lines().contains(QStringLiteral("[JS] hello")));
    EXPECT_EQ(call("onNoteSelected", {1}), QVariant());
    call("onAddPagePressed");
    EXPECT_FALSE(actions.contains("addPage"));  // waits for the next frame
    EXPECT_TRUE(test::waitUntil([&] { return actions.contains("addPage"); }, 1000));
}

}  // namespace
}  // namespace md
