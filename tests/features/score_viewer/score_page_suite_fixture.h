// One score page for a whole test suite, with a log of every handler call it
// makes; each test loads its own score.
#pragma once
#include <gtest/gtest.h>

#include <QWebEngineView>
#include <memory>

#include "features/score_viewer/bridge/app_web_pages.h"
#include "features/score_viewer/bridge/engine_web_view_controller.h"
#include "features/score_viewer/bridge/js_bridge.h"
#include "web_page_fixture.h"

namespace md::test {

// The members are static because the page outlives the single test. What one test leaves in the
// page, such as its score, is there for the next, so handler calls are counted from a number taken
// beforehand.
class ScorePageSuite : public ::testing::Test {
protected:
    static inline QWebEngineView* view = nullptr;
    static inline AppWebPage* page = nullptr;
    static inline std::shared_ptr<EngineWebViewController> controller;
    static inline HandlerCalls* handlers = nullptr;

    static void SetUpTestSuite() {
        handlers = new HandlerCalls;
        view = new QWebEngineView;
        page = new AppWebPage(view);
        view->setPage(page);
        controller = std::make_shared<EngineWebViewController>(page);
        JsHandlerTable table;
        for (const char* name :
             {"onReady", "onScoreLoaded", "onTitleReceived", "onThumbnail", "onLog",
              "onNoteSelected", "onSpacePressed", "onMeasureSelected", "onAddPagePressed"})
            table.emplace_back(QString::fromLatin1(name),
                               handlers->recorder(QString::fromLatin1(name)));
        // Registered before the page is opened, or its first onReady could go unrecorded.
        registerJsHandlers(controller, table);
        view->resize(900, 700);
        view->show();
        page->openAppPage(QStringLiteral("assets/web/score_viewer.html"));
        ASSERT_TRUE(handlers->waitFor(QStringLiteral("onReady"), 1))
            << "the score page never reported ready";
    }
    // The controller, built on the page, goes first. Deleting the view also deletes the page, its
    // child, and the call log goes last because the registered recorders belong to it.
    static void TearDownTestSuite() {
        controller.reset();
        delete view;
        view = nullptr;
        page = nullptr;
        delete handlers;
        handlers = nullptr;
    }

    // Loads a score and waits until the page has reported its title.
    void load(const QString& xml) {
        // Taken before loading, so an earlier score's title cannot end the wait. A failed wait
        // leaves only load(), not the calling test.
        const int titles = handlers->count(QStringLiteral("onTitleReceived"));
        run(callWebViewFunction(controller, QStringLiteral("loadScore"), {xml}));
        ASSERT_TRUE(handlers->waitFor(QStringLiteral("onTitleReceived"), titles + 1));
    }
};

}  // namespace md::test
