// score_page_alone FILE [WIDTH HEIGHT]   (started by startup_bench)
//
// The least a program can do to engrave a score here: a window with the
// score page in it, the score sent once the page is ready, as the app does.
// The view takes the size given (the app's own page view, so that both lay
// the score out in as many systems), 1280x800 without one.
// Prints "[Alone] first systems" and "[Alone] whole score" as they happen,
// then quits a while later; startup_bench times them from the process start
// and reads the CPU its processes spent, beside the app's own figures.
// With MELODRIFT_ALONE_PICTURE=FILE.png it keeps a picture of the view once
// the whole score is drawn, to compare two builds of the page pixel by pixel.
#include <QApplication>
#include <QFile>
#include <QSize>
#include <QTimer>
#include <QWebEngineView>
#include <cstdio>
#include <cstdlib>

#include "core/async.h"
#include "features/score_viewer/bridge/app_web_pages.h"
#include "features/score_viewer/bridge/engine_web_view_controller.h"
#include "features/score_viewer/bridge/js_bridge.h"
#include "process_setup.h"

using namespace md;

constexpr int kLingerMs = 3000;

int main(int argc, char** argv) {
    host::setUpProcessAsTheProgram(argc, argv);
    QApplication app(argc, argv);
    if (argc != 2 && argc != 4) return 2;
    const QSize size = argc == 4 ? QSize(std::atoi(argv[2]), std::atoi(argv[3])) : QSize(1280, 800);
    if (size.isEmpty()) return 2;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) return 2;
    const QString xml = QString::fromUtf8(file.readAll());

    QWebEngineView view;
    auto* page = new AppWebPage(&view);
    view.setPage(page);
    auto controller = std::make_shared<EngineWebViewController>(page);
    const auto say = [](const char* line) {
        std::printf("%s\n", line);
        std::fflush(stdout);
    };
    JsHandlerTable table;
    table.emplace_back(QStringLiteral("onReady"), syncJsHandler([&](const QVariantList&) {
                           fireAndForget(
                               callWebViewFunction(controller, QStringLiteral("loadScore"), {xml}),
                               "Alone");
                           return QVariant();
                       }));
    table.emplace_back(QStringLiteral("onScoreLoaded"), syncJsHandler([&](const QVariantList&) {
                           say("[Alone] first systems");
                           return QVariant();
                       }));
    table.emplace_back(QStringLiteral("onTitleReceived"), syncJsHandler([&](const QVariantList&) {
                           say("[Alone] whole score");
                           const QString picture = qEnvironmentVariable("MELODRIFT_ALONE_PICTURE");
                           if (!picture.isEmpty())
                               QTimer::singleShot(kLingerMs - 500, &view, [&view, picture] {
                                   view.grab().save(picture);
                               });
                           // Not at once: the bench reads what its processes
                           // spent, then ends it.
                           QTimer::singleShot(kLingerMs, &app, &QCoreApplication::quit);
                           return QVariant();
                       }));
    registerJsHandlers(controller, table);
    view.resize(size);
    view.show();
    page->openAppPage(QStringLiteral("assets/web/score_viewer.html"));
    return app.exec();
}
