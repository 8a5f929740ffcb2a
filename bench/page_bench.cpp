// page_bench FILE...   (under xvfb-run, with QTWEBENGINE_DISABLE_SANDBOX=1)
// page_bench --make-scores DIR   writes a 150-measure piano score, a dense
//                                36-measure 6/8 piano movement and a 1 MB
//                                orchestral score into DIR
// page_bench --export FILE...    the PDF and JPEG export's picture of each
//                                file against the viewer's first engraving
//
// For each file: the median time from loadScore to "onScoreLoaded" (first
// systems drawn) and to "onTitleReceived" (whole score drawn), the page's
// memory, and how long cursor moves take inside the page. Ratios are
// against the first file, measured in the same run.
//
// With --export, for each file: the viewer's first open of it on a page of
// its own (from the page's start to the whole score drawn, and from
// loadScore to the whole score drawn), against the off-screen picture the
// image and PDF exports make of it (from the call to the JPEG), medians;
// the ratio is the export's time over the viewer's from loadScore. "warm" is
// the export as the options sheet makes it, its page started when the sheet
// opened.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "bench_scores.h"
#include "features/library/data/score_render_service.h"
#include "features/score_viewer/bridge/app_web_pages.h"
#include "features/score_viewer/bridge/engine_web_view_controller.h"
#include "features/score_viewer/bridge/js_bridge.h"

using namespace md;

namespace {

int runs = 5;

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QVariant evalJs(QWebEnginePage* page, const QString& script) {
    auto out = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, 0, [out](const QVariant& v) { *out = v; });
    waitUntil([&] { return out->has_value(); }, 60000);
    return out->value_or(QVariant());
}

void runTask(Task<> task) {
    bool done = false;
    auto wrapper = [](Task<> t, bool& flag) -> Task<> {
        co_await std::move(t);
        flag = true;
    }(std::move(task), done);
    waitUntil([&] { return done; }, 60000);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double rssMb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

int makeScores(const QString& dir) {
    QDir().mkpath(dir);
    const QList<QPair<QString, QString>> files = {
        {dir + QStringLiteral("/piano_150.musicxml"), bench::pianoScore(150)},
        {dir + QStringLiteral("/dense_six_eight.musicxml"), bench::denseSixEightScore()},
        {dir + QStringLiteral("/orchestra_1mb.musicxml"), bench::orchestralScore(16, 1024 * 1024)},
    };
    for (const auto& [path, text] : files) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(text.toUtf8());
        std::printf("%s (%lld bytes)\n", qPrintable(path), static_cast<long long>(f.size()));
    }
    return 0;
}

struct Counts {
    int loaded = 0;
    int titled = 0;
};

struct FirstOpen {
    double fromStartMs = 0;  // page started
    double fromLoadMs = 0;   // score handed over
};

// The viewer's first engraving of a score: a page of its own, the size of
// the score screen's, as the viewer loads it.
std::optional<FirstOpen> viewerFirstOpen(const QString& xml) {
    QWebEngineView view;
    auto* page = new AppWebPage(&view);
    view.setPage(page);
    auto controller = std::make_shared<EngineWebViewController>(page);
    bool ready = false, titled = false;
    JsHandlerTable table;
    table.emplace_back(QStringLiteral("onReady"), syncJsHandler([&](const QVariantList&) {
                           ready = true;
                           return QVariant();
                       }));
    table.emplace_back(QStringLiteral("onTitleReceived"), syncJsHandler([&](const QVariantList&) {
                           titled = true;
                           return QVariant();
                       }));
    registerJsHandlers(controller, table);
    view.resize(1200, 900);
    view.show();
    QElapsedTimer started;
    started.start();
    page->openAppPage(QStringLiteral("assets/web/score_viewer.html"));
    if (!waitUntil([&] { return ready; }, 30000)) return std::nullopt;
    QElapsedTimer loading;
    loading.start();
    fireAndForget(callWebViewFunction(controller, QStringLiteral("loadScore"), {xml}), "Bench");
    if (!waitUntil([&] { return titled; }, 120000)) return std::nullopt;
    return FirstOpen{started.nsecsElapsed() / 1e6, loading.nsecsElapsed() / 1e6};
}

constexpr int kReachMs = 1500;

std::optional<double> exportPictureMs(const QString& xml) {
    QElapsedTimer t;
    t.start();
    bool done = false;
    QByteArray jpeg;
    auto rendering = [](QString text, bool& flag, QByteArray& out) -> Task<> {
        try {
            out = co_await ScoreRenderService::render(std::move(text));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "export failed: %s\n", e.what());
        }
        flag = true;
    }(xml, done, jpeg);
    if (!waitUntil([&] { return done; }, 120000) || jpeg.isEmpty()) return std::nullopt;
    return t.nsecsElapsed() / 1e6;
}

// As from the options sheet: its export page is held from the sheet's
// opening, and the user takes a moment to reach the button.
std::optional<double> warmExportPictureMs(const QString& xml) {
    std::shared_ptr<void> hold = ScoreRenderService::holdWarmPage();
    QElapsedTimer reach;
    reach.start();
    waitUntil([&] { return reach.elapsed() >= kReachMs; }, kReachMs * 2);
    return exportPictureMs(xml);
}

int benchExports(const QStringList& files) {
    std::printf("%-28s %12s %12s %10s %8s %10s %8s\n", "file", "viewer ms", "(from load)",
                "export ms", "ratio", "warm ms", "ratio");
    for (const QString& path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            continue;
        }
        const QString xml = QString::fromUtf8(f.readAll());
        std::vector<double> fromStart, fromLoad, exported, warmed;
        for (int r = 0; r < runs; ++r) {
            if (const auto open = viewerFirstOpen(xml)) {
                fromStart.push_back(open->fromStartMs);
                fromLoad.push_back(open->fromLoadMs);
            }
            if (const auto ms = exportPictureMs(xml)) exported.push_back(*ms);
            if (const auto ms = warmExportPictureMs(xml)) warmed.push_back(*ms);
        }
        // Against the engraving alone: the viewer's page is started before
        // the user opens a score, the export's is not.
        const double engraving = median(fromLoad), exportMs = median(exported),
                     warmMs = median(warmed);
        std::printf("%-28s %12.0f %12.0f %10.0f %8.2f %10.0f %8.2f\n",
                    qPrintable(QFileInfo(path).fileName().left(28)), median(fromStart), engraving,
                    exportMs, engraving > 0 ? exportMs / engraving : 0, warmMs,
                    engraving > 0 ? warmMs / engraving : 0);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList files;
    bool exports = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--export")) {
            exports = true;
            continue;
        }
        if (args[i] == QLatin1String("--make-scores") && i + 1 < args.size())
            return makeScores(args[i + 1]);
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) {
            runs = std::max(1, args[++i].toInt());
            continue;
        }
        files << args[i];
    }
    if (files.isEmpty()) {
        std::fprintf(stderr,
                     "usage: page_bench [--runs N] [--export] FILE...  |  "
                     "page_bench --make-scores DIR\n");
        return 2;
    }
    if (exports) return benchExports(files);

    QWebEngineView view;
    auto* page = new AppWebPage(&view);
    view.setPage(page);
    auto controller = std::make_shared<EngineWebViewController>(page);
    Counts counts;
    bool ready = false;
    JsHandlerTable table;
    table.emplace_back(QStringLiteral("onReady"), syncJsHandler([&](const QVariantList&) {
                           ready = true;
                           return QVariant();
                       }));
    table.emplace_back(QStringLiteral("onScoreLoaded"), syncJsHandler([&](const QVariantList&) {
                           ++counts.loaded;
                           return QVariant();
                       }));
    table.emplace_back(QStringLiteral("onTitleReceived"), syncJsHandler([&](const QVariantList&) {
                           ++counts.titled;
                           return QVariant();
                       }));
    registerJsHandlers(controller, table);
    view.resize(1200, 900);
    view.show();
    page->openAppPage(QStringLiteral("assets/web/score_viewer.html"));
    if (!waitUntil([&] { return ready; }, 30000)) {
        std::fprintf(stderr, "the score page did not report ready\n");
        return 1;
    }

    double referenceFirst = 0;
    std::printf("%-28s %9s %9s %7s %9s %9s %9s %9s %9s\n", "file", "first ms", "full ms", "ratio",
                "heap MB", "rss MB", "seq ms", "jump ms", "call ms");
    for (const QString& path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            continue;
        }
        const QString xml = QString::fromUtf8(f.readAll());
        std::vector<double> first, full;
        for (int r = 0; r < runs; ++r) {
            const Counts before = counts;
            QElapsedTimer t;
            t.start();
            fireAndForget(callWebViewFunction(controller, QStringLiteral("loadScore"), {xml}),
                          "Bench");
            if (!waitUntil([&] { return counts.loaded > before.loaded; }, 120000)) break;
            first.push_back(t.nsecsElapsed() / 1e6);
            if (!waitUntil([&] { return counts.titled > before.titled; }, 120000)) break;
            full.push_back(t.nsecsElapsed() / 1e6);
        }
        // Cursor moves inside the page: playing forward, then jumping about.
        const QVariantMap moves = evalJs(page, QStringLiteral(R"JS((() => {
            const n = cursorState().measureCount;
            const time = (m, s) => { const t = performance.now(); setCursor(m, s); return performance.now() - t; };
            const seq = [], jump = [];
            for (let m = 0; m < n && seq.length < 400; m++) for (let s = 0; s < 3; s++) seq.push(time(m, s));
            for (let i = 0; i < 100; i++) jump.push(time((i * 7919) % n, i % 3));
            const med = (a) => { a = a.slice().sort((x, y) => x - y); return a[Math.floor(a.length / 2)]; };
            return { seq: med(seq), seqMax: Math.max(...seq), jump: med(jump), jumpMax: Math.max(...jump),
                     heap: performance.memory ? performance.memory.usedJSHeapSize / 1048576 : 0 };
        })())JS"))
                                      .toMap();
        std::vector<double> calls;
        for (int i = 0; i < 50; ++i) {
            QElapsedTimer t;
            t.start();
            runTask(callWebViewFunction(controller, QStringLiteral("setCursor"), {i % 8, i % 3}));
            calls.push_back(t.nsecsElapsed() / 1e6);
        }
        const double firstMs = median(first);
        if (referenceFirst == 0) referenceFirst = firstMs;
        std::printf("%-28s %9.0f %9.0f %7.2f %9.1f %9.1f %9.2f %9.2f %9.2f\n",
                    qPrintable(QFileInfo(path).fileName().left(28)), firstMs, median(full),
                    referenceFirst > 0 ? firstMs / referenceFirst : 0,
                    moves.value("heap").toDouble(), rssMb(page->renderProcessPid()),
                    moves.value("seq").toDouble(), moves.value("jump").toDouble(), median(calls));
        std::printf("%-28s cursor max: forward %.2f ms, jumps %.2f ms\n", "",
                    moves.value("seqMax").toDouble(), moves.value("jumpMax").toDouble());
        std::fflush(stdout);
    }
    return 0;
}
