// The practice screen's own score page: it ignores the page's play, measure
// and add-page requests, lets go only of itself when it closes, and a score
// page left underneath takes its place back.
#include <gtest/gtest.h>

#include <QTimer>

#include "features/omr/providers/omr_notifier.h"
#include "features/practice/providers/session_rig_fixture.h"
#include "features/practice/screens/screen_deps_fixture.h"
#include "features/practice/screens/training_screen.h"
#include "features/score_viewer/bridge/engine_web_view_controller.h"
#include "features/score_viewer/providers/score_page_handlers.h"
#include "features/score_viewer/widgets/music_webview.h"
#include "support/test_support.h"

namespace md {
namespace {

using test::run;

// Sends the same three requests to both kinds of page. The normal one shows that the handlers do
// reach the services, without which the zeros of the practice page would prove nothing.
TEST(PracticePage, IgnoresPlayMeasureAndAddPageRequests) {
    for (bool practice : {false, true}) {
        SCOPED_TRACE(practice);
        auto page = std::make_shared<test::FakeWebViewController>();
        auto context = std::make_shared<ScorePageHandlerContext>();
        int plays = 0, skips = 0, addPages = 0;
        // Playback is reported as stopped, so the space key asks for play.
        context->services.isPlaying = [] { return false; };
        context->services.play = [&] { ++plays; };
        context->services.skipToMeasure = [&](int) { ++skips; };
        context->openAddPage = [&] { ++addPages; };
        context->mounted = [] { return true; };
        // The only difference between the two runs.
        context->practiceMode = practice;
        std::map<QString, JsHandler> handlers;
        for (auto& [name, handler] : _buildJsHandlers(context)) handlers[name] = handler;
        run(handlers.at(QStringLiteral("onSpacePressed"))({}));
        run(handlers.at(QStringLiteral("onMeasureSelected"))({3}));
        run(handlers.at(QStringLiteral("onAddPagePressed"))({}));
        // The condition is never true, so this simply runs the event loop for 30 ms, giving a
        // request that is carried out later the time to show up in the counts.
        test::waitUntil([] { return false; }, 30);
        EXPECT_EQ(plays, practice ? 0 : 1);
        EXPECT_EQ(skips, practice ? 0 : 1);
        EXPECT_EQ(addPages, practice ? 0 : 1);
    }
}

TEST(PracticePage, ClosingGivesTheScorePageBackAndKeepsALaterOne) {
    test::SessionRig rig({{0, 0.5, 60, 0, 0}});
    OmrNotifier scores;
    OmrResult score;
    score.musicXml = QStringLiteral("<score-partwise/>");
    score.id = QStringLiteral("piece-1");
    scores.setResult(score);
    ScorePageServices services;
    services.storedTitle = [](const QString&) { return QString(); };
    services.storedThumbnail = [](const QString&) {
        return std::optional<QString>(QStringLiteral("x"));
    };
    // The score screen's page, left underneath.
    MusicWebview scorePage(*rig.viewer, scores, services);
    // A page takes the viewer's place as soon as it is built, so the practice page made below
    // pushes this one out.
    ASSERT_EQ(rig.viewer->state().controller.get(),
              static_cast<WebViewController*>(scorePage.controller().get()));

    // Builds new dependencies for each screen; each screen makes its own practice page over the
    // same viewer and scores.
    auto deps = [&] {
        TrainingScreenDeps d = test::screenDepsOver(rig, &scores);
        d.makePage = [&](QWidget* parent) -> QWidget* {
            return new MusicWebview(*rig.viewer, scores, services, MusicWebview::PageMode::practice,
                                    parent);
        };
        // Closing does nothing here, because the test owns the screen and destroys it itself.
        d.close = [](QWidget*) {};
        return d;
    };
    auto screen = std::make_unique<TrainingScreen>(deps());
    auto* practicePage = qobject_cast<MusicWebview*>(screen->scorePage());
    ASSERT_TRUE(practicePage);
    EXPECT_EQ(practicePage->pageMode(), MusicWebview::PageMode::practice);
    EXPECT_EQ(rig.viewer->state().controller.get(),
              static_cast<WebViewController*>(practicePage->controller().get()));
    // Destroying the screen takes its page with it. The score page may get its place back only
    // once the event loop runs, hence the wait.
    screen.reset();
    ASSERT_TRUE(test::waitUntil([&] {
        return rig.viewer->state().controller.get() ==
               static_cast<WebViewController*>(scorePage.controller().get());
    }));

    // A page attached after the practice one closed keeps its place.
    auto later = std::make_shared<test::FakeWebViewController>();
    // A second practice page takes the viewer, then another controller replaces it while the
    // screen is still open. Closing must now leave the viewer alone, since the page that closes no
    // longer holds it.
    screen = std::make_unique<TrainingScreen>(deps());
    rig.viewer->attach(later);
    screen.reset();
    // Lets the event loop run for 50 ms, so that a late return to the score page would be noticed.
    test::waitUntil([] { return false; }, 50);
    EXPECT_EQ(rig.viewer->state().controller, later);
}

}  // namespace
}  // namespace md
