// page_bench FILE...   (under xvfb-run, with QTWEBENGINE_DISABLE_SANDBOX=1)
// page_bench --make-scores DIR   writes a 150-measure piano score, a dense
//                                36-measure 6/8 piano movement, the same kind
//                                of movement as an exporter writes it and a
//                                1 MB orchestral score into DIR
// page_bench --export FILE...    the PDF and JPEG export's picture of each
//                                file against the viewer's first engraving
//
// For each file: the median time from loadScore to "onScoreLoaded" (first
// systems drawn) and to "onTitleReceived" (whole score drawn), the page's
// memory, and how long cursor moves take inside the page. Ratios are
// against the first file, measured in the same run.
//
// With --export [--reach MS], for each file: the viewer's first open of it
// on a page of its own (from the page's start to the whole score drawn, and
// from loadScore to the whole score drawn), against PDF and JPEG exports
// timed until the program's own save dialog is shown, each through the app's own
// path: from a library card (no page started before), from the library's
// "Export As" sheet (its tile pressed MS ms after the sheet opened), and from the score
// screen's ⋯ sheet, opened over a window, Export pressed MS ms (default
// 1500) after it opened and at once; medians. The ratio is the export's
// time over the viewer's from loadScore.
//
// Before that, unless --bench-only, the same exports in the real program
// (bench/sheet_export_program.*): the program opened on the file, ⋯ clicked,
// the format chosen by its two taps and Export clicked at once and MS ms
// after the sheet was drawn, timed to the save dialog's window; each way's
// file is written once through the dialog and checked. The bench's "at once"
// is pressed as long after the sheet opened as the program's clicks took.
// The bench exits 1, with a FAIL line, when the program's median and the
// bench's differ by more than 20 %. --shots DIR keeps screenshots of the
// program's steps.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTimer>
#include <QWebEngineView>
#include <QCoroTimer>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "bench_scores.h"
#include "sheet_export_program.h"
#include "app/layer_links.h"
#include "features/library/data/export_service.h"
#include "features/library/data/library_hooks.h"
#include "features/library/widgets/file_save_dialog.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/score_viewer/widgets/more_options_sheet.h"
#include "features/score_viewer/widgets/viewer_controls_deps.h"
#include "features/score_viewer/bridge/app_web_pages.h"
#include "features/score_viewer/bridge/engine_web_view_controller.h"
#include "features/score_viewer/bridge/js_bridge.h"
#include "shared/utils/engraving_text.h"
#include "process_setup.h"

using namespace md;

namespace {

int runs = 5;
// Without the program's path (--bench-only); where its screenshots go (--shots DIR).
bool benchOnly = false;
QString shots;

QString loadAverages() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Outside the event loop, what was deleted later waits for this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
        {dir + QStringLiteral("/exported_six_eight.musicxml"), bench::exportedSixEightScore()},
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
    // The text the viewer hands its page.
    fireAndForget(callWebViewFunction(controller, QStringLiteral("loadScore"),
                                      {scoreTextForEngraving(xml)}),
                  "Bench");
    if (!waitUntil([&] { return titled; }, 120000)) return std::nullopt;
    return FirstOpen{started.nsecsElapsed() / 1e6, loading.nsecsElapsed() / 1e6};
}

// The moment from the ⋯ sheet's opening to the press of Export: the sheet
// opens on audio, so a picture export takes three taps (the format button,
// PDF or JPEG, Export), each a point and a click, which takes a person
// about a second; 1.5 s is on the quick side of that.
int reachMs = 1500;

// Where the export stops: the program's own save dialog is built and shown
// (as in the program, where the time runs until its window appears), and is
// dismissed.
struct TimedDialog : FileSaveDialog {
    QElapsedTimer* pressed = nullptr;
    std::optional<double> reachedMs;
    Task<std::optional<QString>> chooseSavePath(QString title, QString name) override {
        auto choosing = FileSaveDialog::chooseSavePath(title, name);
        QPointer<QDialog> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->windowTitle() == title)
                shown = d;
        QElapsedTimer waiting;
        waiting.start();
        while (shown && !(shown->windowHandle() && shown->windowHandle()->isExposed()) &&
               waiting.elapsed() < 30000)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        if (pressed && shown) reachedMs = pressed->nsecsElapsed() / 1e6;
        if (shown) shown->reject();
        co_await std::move(choosing);
        co_return std::nullopt;
    }
};

std::shared_ptr<TimedDialog>& dialog() {
    static auto d = std::make_shared<TimedDialog>();
    return d;
}

QVariantMap recordOf(const QString& xml) {
    return {{QStringLiteral("musicXml"), xml}, {QStringLiteral("title"), QStringLiteral("Bench")}};
}

// From the library card's export, which has no sheet and no page started
// before it: the call to the save dialog.
std::optional<double> libraryExportMs(const QString& xml, ExportFormat format) {
    QElapsedTimer pressed;
    dialog()->pressed = &pressed;
    dialog()->reachedMs.reset();
    bool done = false;
    pressed.start();
    auto exporting = [](QVariantMap record, ExportFormat f, bool& flag) -> Task<> {
        try {
            co_await libraryHooksExporter()(std::move(record), f, std::nullopt, std::nullopt);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "export failed: %s\n", e.what());
        }
        flag = true;
    }(recordOf(xml), format, done);
    waitUntil([&] { return done; }, 120000);
    return dialog()->reachedMs;
}

// From the library's "Export As" sheet, which engraves the record while the
// user picks one of its five formats: the tile pressed `reach` ms after the
// sheet opened.
std::optional<double> librarySheetExportMs(const QString& xml, ExportFormat format, int reach) {
    QElapsedTimer opened;
    opened.start();
    std::shared_ptr<void> hold = LibraryHooks::instance().holdExportPage
                                     ? LibraryHooks::instance().holdExportPage(xml)
                                     : nullptr;
    waitUntil([&] { return opened.elapsed() >= reach; }, reach + 5000);
    const std::optional<double> ms = libraryExportMs(xml, format);
    hold.reset();
    return ms;
}

// The sheet has no meta-object of its own: found by its name.
MoreOptionsSheet* openSheet(QWidget* screen) {
    return dynamic_cast<MoreOptionsSheet*>(
        screen->findChild<QWidget*>(QStringLiteral("more-options-sheet")));
}

// From the score screen's ⋯ sheet as the user opens it over the screen:
// Export pressed `reach` ms after the sheet opened, timed to the save dialog.
// Notes when the first widget of the options sheet is painted.
struct FirstSheetPaint : QObject {
    std::optional<double> ms;
    QElapsedTimer* since = nullptr;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!ms && e->type() == QEvent::Paint) {
            for (QObject* p = o; p; p = p->parent())
                if (p->objectName() == QLatin1String("more-options-sheet")) {
                    ms = since->nsecsElapsed() / 1e6;
                    break;
                }
        }
        return false;
    }
};

std::optional<double> sheetExportMs(QWidget* screen, OmrNotifier& scores, const QString& xml,
                                    ExportFormat format, int reach, std::vector<double>& drawMs) {
    OmrResult result;
    result.musicXml = xml;
    result.id = QStringLiteral("bench");
    scores.setResult(result);
    ViewerControlsDeps deps = ViewerControlsDeps::defaults();
    deps.scores = &scores;
    QElapsedTimer opened;
    FirstSheetPaint painted;
    painted.since = &opened;
    qApp->installEventFilter(&painted);
    opened.start();
    showMoreOptionsSheet(screen, deps);
    MoreOptionsSheet* sheet = nullptr;
    waitUntil([&] { return (sheet = openSheet(screen)) != nullptr && painted.ms; }, 5000);
    qApp->removeEventFilter(&painted);
    if (!sheet) return std::nullopt;
    if (painted.ms) drawMs.push_back(*painted.ms);
    waitUntil([&] { return opened.elapsed() >= reach; }, reach + 5000);
    QElapsedTimer pressed;
    dialog()->pressed = &pressed;
    dialog()->reachedMs.reset();
    sheet->selectFormat(format);
    pressed.start();
    sheet->tapExport();
    waitUntil([&] { return dialog()->reachedMs || !sheet->exportButtonBusy(); }, 120000);
    const std::optional<double> ms = dialog()->reachedMs;
    waitUntil([&] { return !sheet->exportButtonBusy(); }, 120000);
    // Closed as the user closes it; its page goes with it.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(sheet, &escape);
    waitUntil([&] { return openSheet(screen) == nullptr; }, 5000);
    return ms;
}

// The program's figure against the bench's, for each export both time:
// false (with a FAIL line) when they differ by more than a fifth.
bool matches(const char* name, double bench, const std::vector<double>& program) {
    const double p = median(program);
    if (bench <= 0 || program.empty()) {
        std::printf("  FAIL %s: no figure (bench %.0f ms, program %zu runs)\n", name, bench,
                    program.size());
        return false;
    }
    const double apart = std::abs(p - bench) / bench;
    std::printf("  %s %-28s bench %6.0f ms, program %6.0f ms (%+.0f %%)\n",
                apart > 0.2 ? "FAIL" : "ok  ", name, bench, p, (p - bench) / bench * 100);
    return apart <= 0.2;
}

int benchExports(const QStringList& files) {
    linkLayers();
    installLibraryExport(dialog());
    QWidget screen;
    screen.resize(1200, 900);
    screen.show();
    OmrNotifier scores;
    bool allMatch = true;
    for (const QString& path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            continue;
        }
        const QString xml = QString::fromUtf8(f.readAll());
        std::vector<double> fromStart, fromLoad, benchDrawMs;
        struct Way {
            const char* name;
            ExportFormat format;
            std::optional<int> reach;  // none: the library's card
            std::vector<double> ms;
            bool library = false;  // the library's "Export As" sheet
        };
        std::vector<Way> ways = {
            {"PDF, library card (no warm page)", ExportFormat::pdf, std::nullopt, {}},
            {"JPEG, library card (no warm page)", ExportFormat::image, std::nullopt, {}},
            {"PDF, library sheet, pressed at reach", ExportFormat::pdf, reachMs, {}, true},
            {"JPEG, library sheet, pressed at reach", ExportFormat::image, reachMs, {}, true},
            {"PDF, sheet, pressed at reach", ExportFormat::pdf, reachMs, {}},
            {"JPEG, sheet, pressed at reach", ExportFormat::image, reachMs, {}},
            {"PDF, sheet, pressed at once", ExportFormat::pdf, 0, {}},
            {"JPEG, sheet, pressed at once", ExportFormat::image, 0, {}},
        };
        bench::ProgramSheetFigures program = bench::programSheetWays(reachMs);
        const QString loadBefore = loadAverages();
        // Program and bench take turns, so that both see the machine alike.
        for (int r = 0; r < runs; ++r) {
            if (!benchOnly) {
                if (!bench::programSheetExports(
                        QCoreApplication::applicationDirPath() + QStringLiteral("/../melodrift"),
                        path, program, r == 0, shots)) {
                    std::printf("  FAIL the program's run %d did not finish\n", r + 1);
                    allMatch = false;
                }
                // The sheet's "at once" is pressed as long after it opened as
                // the program's clicks took (the two taps that choose the format).
                std::vector<double> atOnce;
                for (const auto& way : program.ways)
                    if (!way.reachMs)
                        atOnce.insert(atOnce.end(), way.reached.begin(), way.reached.end());
                ways[6].reach = ways[7].reach = int(median(atOnce));
            }
            if (const auto open = viewerFirstOpen(xml)) {
                fromStart.push_back(open->fromStartMs);
                fromLoad.push_back(open->fromLoadMs);
            }
            for (Way& way : ways) {
                const auto ms =
                    !way.reach ? libraryExportMs(xml, way.format)
                    : way.library
                        ? librarySheetExportMs(xml, way.format, *way.reach)
                        : sheetExportMs(&screen, scores, xml, way.format, *way.reach, benchDrawMs);
                if (ms) way.ms.push_back(*ms);
            }
        }
        const QString name = QFileInfo(path).fileName();
        if (!benchOnly) {
            std::printf("%s in the program, by clicks (load before %s, after %s)\n",
                        qPrintable(name), qPrintable(loadBefore), qPrintable(loadAverages()));
            std::printf("  the sheet drawn %.0f ms after the click (first opening; median of %zu), "
                        "%.0f ms later (median of %zu)\n",
                        median(program.firstDrawMs), program.firstDrawMs.size(),
                        median(program.drawMs), program.drawMs.size());
            std::printf("  %-36s %10s %14s %6s\n", "export, to the save dialog", "ms",
                        "pressed after", "runs");
            for (const auto& way : program.ways)
                std::printf("  %-36s %10.0f %11.0f ms %6zu\n", way.name, median(way.ms),
                            median(way.reached), way.ms.size());
        }
        // Against the engraving alone: the viewer's page is started before
        // the user opens a score.
        const double engraving = median(fromLoad);
        std::printf("%s: viewer's first open %.0f ms from the page's start, %.0f ms from "
                    "loadScore (medians of %d; press at reach = %d ms after the sheet opened, "
                    "at once = %d ms)\n",
                    qPrintable(name), median(fromStart), engraving, runs, reachMs,
                    *ways[6].reach);
        std::printf("  the sheet drawn %.0f ms after it was asked for (median of %zu)\n",
                    median(benchDrawMs), benchDrawMs.size());
        std::printf("  %-36s %10s %8s %6s\n", "export, to the save dialog", "ms", "ratio", "runs");
        for (const Way& way : ways) {
            const double ms = median(way.ms);
            std::printf("  %-36s %10.0f %8.2f %6zu\n", way.name, ms,
                        engraving > 0 ? ms / engraving : 0, way.ms.size());
        }
        if (!benchOnly) {
            std::printf("  the program's path against the bench's (load %s):\n",
                        qPrintable(loadAverages()));
            // The program's ways in order: PDF and JPEG at once, then at reach.
            for (int i = 0; i < 4; ++i)
                allMatch &= matches(program.ways[i].name, median(ways[i < 2 ? 6 + i : 2 + i].ms),
                                    program.ways[i].ms);
        }
        std::fflush(stdout);
    }
    return allMatch ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    host::setUpProcessAsTheProgram(argc, argv);  // the engine as the program starts it
    QApplication app(argc, argv);
    QStringList files;
    bool exports = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--export")) {
            exports = true;
            continue;
        }
        if (args[i] == QLatin1String("--bench-only")) {
            benchOnly = true;
            continue;
        }
        if (args[i] == QLatin1String("--shots") && i + 1 < args.size()) {
            shots = args[++i];
            continue;
        }
        if (args[i] == QLatin1String("--make-scores") && i + 1 < args.size())
            return makeScores(args[i + 1]);
        if (args[i] == QLatin1String("--reach") && i + 1 < args.size()) {
            reachMs = std::max(0, args[++i].toInt());
            continue;
        }
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) {
            runs = std::max(1, args[++i].toInt());
            continue;
        }
        files << args[i];
    }
    if (files.isEmpty()) {
        std::fprintf(stderr,
                     "usage: page_bench [--runs N] [--export [--reach MS] [--bench-only] "
                     "[--shots DIR]] FILE...  |  "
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
