#include "features/library/data/score_render_service.h"

#include <QBuffer>
#include <QColor>
#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFuture>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/log.h"
#include "features/library/data/export_service.h"
#include "features/score_viewer/bridge/app_web_pages.h"
#include "features/score_viewer/bridge/engine_web_view_controller.h"
#include "features/score_viewer/bridge/engraving_settled.h"
#include "features/score_viewer/bridge/js_bridge.h"
#include "features/score_viewer/bridge/page_condition.h"
#include "features/score_viewer/bridge/page_signal.h"
#include "features/score_viewer/bridge/picture_page_handlers.h"
#include "features/score_viewer/bridge/score_page_scripts.h"
#include "shared/utils/engraved_measures.h"
#include "shared/utils/engraving_text.h"

namespace md {
namespace {

constexpr char kLog[] = "ExportRender";
const QString kScoreViewNotStartedMessage = QStringLiteral("The score view could not start.");
const QString kScoreViewStoppedMessage =
    QStringLiteral("The page that draws the score stopped unexpectedly.");
constexpr int kInitialHeight = 1200;
constexpr double kZoom = double(ScoreRenderService::kImageWidth) / ScoreRenderService::kLayoutWidth;
// Captures taller than this many device pixels are taken in bands and stitched.
constexpr int kBandPixels = 4800;

// Lays the page out as one column in the document flow, at the width it
// keeps up to the capture: with no scroll bar to come and go as the score
// grows, the score is engraved once. Run with the page's surroundings hidden
// (kHideScorePageChromeJs) before the score is handed over, and again before
// its height is read.
constexpr char kFlowLayoutJs[] = R"JS(
  // The playback cursor belongs to the screen, not to an exported page; the
  // page shows it again after each slice it draws, so a rule keeps it hidden.
  if (!document.getElementById("md-no-cursor")) {
    const style = document.createElement("style");
    style.id = "md-no-cursor";
    style.textContent = 'img[id^="cursorImg"] { display: none !important; }';
    document.head.appendChild(style);
  }
  document.body.style.height = "auto";
  document.body.style.overflow = "visible";
  const scroll = document.getElementById("score-scroll");
  if (scroll) { scroll.style.overflow = "visible"; scroll.style.flex = "none"; }
  const score = document.getElementById("score-container");
  if (!score) return null;
  score.style.height = "auto";
  score.style.overflow = "visible";
  score.style.flex = "none";
)JS";

QString flowLayout(const char* then) {
    return QStringLiteral("(function () {") + QString::fromUtf8(kHideScorePageChromeJs) +
           QString::fromUtf8(kFlowLayoutJs) + QString::fromUtf8(then) + QStringLiteral("})()");
}

QString jsonString(const QString& text) {
    // A one-element array is the one JSON document that holds a bare string.
    const QByteArray doc =
        QJsonDocument(QJsonArray{QJsonValue(text)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(doc.mid(1, doc.size() - 2));
}

QImage grabView(QWebEngineView* view) {
    const QPixmap pixmap = view->grab();
    return pixmap.isNull() ? QImage() : pixmap.toImage();
}

// The view is shown to the compositor only: never on screen, and never
// one of the windows that keep the application running.
std::unique_ptr<QWebEngineView> makeHiddenView() {
    auto view = std::make_unique<QWebEngineView>();
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->setAttribute(Qt::WA_QuitOnClose, false);
    view->setAttribute(Qt::WA_ShowWithoutActivating);
    // Some platforms map the window of a web view all the same: then it is
    // an unmanaged one far off the screen, never a window the user sees.
    view->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                         Qt::WindowDoesNotAcceptFocus);
    view->move(-30000, -30000);
    return view;
}

// Moves the page up by `y` CSS pixels and paints a strip of the band's own
// colour along the bottom of the view, outside the score's rows. A grab that
// shows that colour holds the frame drawn after the move, however slow the
// compositor is.
constexpr char kBandScript[] = R"JS((function (y, colour) {
  document.body.style.transformOrigin = "0 0";
  document.body.style.transform = "translateY(" + (-y) + "px)";
  let marker = document.getElementById("md-band-marker");
  if (!marker) {
    marker = document.createElement("div");
    marker.id = "md-band-marker";
    marker.style.cssText =
      "position:fixed;left:0;right:0;bottom:0;height:%1px;z-index:2147483647;pointer-events:none";
    document.documentElement.appendChild(marker);
  }
  marker.style.background = colour;
  return true;
}))JS";
constexpr int kMarkerCss = 4;
constexpr int kMarkerPixels = 6;  // kMarkerCss at kZoom
constexpr int kViewPixels = kBandPixels + kMarkerPixels;
// Up to ten seconds for a slow compositor to show a band, asked again about
// once a frame: a page just engraved is often still being rasterised when
// the first grab is taken.
constexpr std::chrono::milliseconds kBandPatience{10000};
constexpr int kBandRetryMs = 15;

// Sets window[key] once two frames have begun since the call: by then the
// frame holding what the page had at the call has been drawn, and resize
// observers have seen the view's size of that time. A page given no frames
// counts a short timer as one.
constexpr char kAfterFramesJs[] = R"JS((function (key) {
  window[key] = false;
  const frame = (left) => {
    if (left === 0) { window[key] = true; return; }
    let done = false;
    const go = () => { if (done) return; done = true; frame(left - 1); };
    requestAnimationFrame(go);
    setTimeout(go, 100);
  };
  frame(2);
  return true;
}))JS";
constexpr char kFramesKey[] = "mdExportFramesOut";
constexpr int kPollMs = 10;

Task<bool> afterTwoFrames(WebViewControllerPtr page, std::chrono::milliseconds timeout) {
    auto asking = page->evaluateJavascriptForResult(
        QStringLiteral("%1(\"%2\")")
            .arg(QString::fromUtf8(kAfterFramesJs), QLatin1String(kFramesKey)));
    co_await std::move(asking);
    auto waiting = waitForPageCondition(
        page, QStringLiteral("window.%1 === true").arg(QLatin1String(kFramesKey)), timeout,
        kPollMs);
    co_return co_await std::move(waiting);
}

QColor bandColour(int band) {
    return QColor((band * 53 + 90) % 256, (band * 97 + 40) % 256, (band * 31 + 170) % 256);
}

bool showsBand(const QImage& grab, int band) {
    if (grab.height() < kMarkerPixels || grab.width() < 2) return false;
    const QColor want = bandColour(band);
    const QColor got = grab.pixelColor(grab.width() / 2, grab.height() - kMarkerPixels / 2);
    return std::abs(got.red() - want.red()) <= 8 && std::abs(got.green() - want.green()) <= 8 &&
           std::abs(got.blue() - want.blue()) <= 8;
}

int bandPixelsFor(int cssHeight) {
    return std::min(kBandPixels, int(std::lround(cssHeight * kZoom)));
}

// A band as grabbed, before it is put in its place in the picture.
struct GrabbedBand {
    QImage grab;
    int y = 0;     // where its top row goes, in device pixels
    int rows = 0;  // how many of its rows are the column's, at most
};

// The whole column as grabbed, band by band.
struct ColumnCapture {
    int height = 0;
    std::vector<GrabbedBand> bands;
};

// The picture made of its bands, as JPEG (empty when it cannot be). For a
// whole score this is tens of megapixels: made on a worker, so that
// stitching and encoding it never hold the window's thread.
QByteArray stitchedJpeg(ColumnCapture capture) {
    QImage image(ScoreRenderService::kImageWidth, capture.height, QImage::Format_RGB888);
    if (image.isNull()) return {};
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        for (GrabbedBand& band : capture.bands) {
            QImage grab = std::exchange(band.grab, QImage());
            if (grab.width() != ScoreRenderService::kImageWidth)
                grab =
                    grab.scaledToWidth(ScoreRenderService::kImageWidth, Qt::SmoothTransformation);
            const int rows = std::min(band.rows, grab.height() - kMarkerPixels);
            painter.drawImage(QPoint(0, band.y), grab, QRect(0, 0, grab.width(), rows));
        }
    }
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(ScoreRenderService::kJpegQuality);
    if (!writer.write(image)) return {};
    return jpeg;
}

// The view holds a band of the column (kViewPixels tall, its bottom rows
// the marker's). Only the grabs are the window thread's: nothing when a
// band never reached the screen.
Task<std::optional<ColumnCapture>> captureInBands(QWebEngineView* view, WebViewControllerPtr page,
                                                  int cssHeight,
                                                  std::chrono::milliseconds timeout) {
    ColumnCapture capture;
    capture.height = int(std::lround(cssHeight * kZoom));
    const int bandPixels = bandPixelsFor(cssHeight);
    const int bandCss = int(std::lround(bandPixels / kZoom));
    const QString script = QString::fromUtf8(kBandScript).arg(kMarkerCss);
    for (int band = 0; band * bandCss < cssHeight; ++band) {
        const int y = band * bandCss;
        auto moving = page->evaluateJavascriptForResult(
            QStringLiteral("%1(%2, \"%3\")").arg(script).arg(y).arg(bandColour(band).name()));
        co_await std::move(moving);
        // A grab of the whole view is dear: the first is taken once the
        // frame after the move has been drawn, the marker says if it shows.
        auto drawn = afterTwoFrames(page, timeout);
        co_await std::move(drawn);
        QImage grab = grabView(view);
        const QDeadlineTimer patience(kBandPatience);
        while (!showsBand(grab, band) && !patience.hasExpired()) {
            auto wait = delay(kBandRetryMs);
            co_await std::move(wait);
            grab = grabView(view);
        }
        if (!showsBand(grab, band)) {
            log::write(kLog, QStringLiteral("band %1 never reached the screen").arg(band));
            co_return std::nullopt;
        }
        capture.bands.push_back({std::move(grab), int(std::lround(y * kZoom)), bandPixels});
    }
    co_return capture;
}

// The score a warm page engraves before any render asks for it: the
// text exactly as the render will be given it.
struct PreparedScore {
    QString musicXml;
    bool handedOver = false;
    // The page that asked for it once ready, and the hand-over scripts, made
    // on a worker (for a long score, reading and quoting it takes seconds).
    QPointer<AppWebPage> page;
    std::optional<QStringList> scripts;
};

// A hidden view with the score page loading in it, sized for capture.
struct ExportPage {
    QString asset;
    std::unique_ptr<QWebEngineView> view;
    AppWebPage* page = nullptr;
    std::shared_ptr<EngineWebViewController> controller;
    std::shared_ptr<PageSignal> ready = std::make_shared<PageSignal>();
    std::shared_ptr<PageSignal> loaded = std::make_shared<PageSignal>();
    // Fired when the page's renderer ends, or its page fails to load before
    // it is ready: nothing it was waited for will come.
    std::shared_ptr<PageSignal> ended = std::make_shared<PageSignal>();
    // Set once the page is given a score of its own to engrave; it never
    // engraves another, so its "loaded" can only be that score's.
    std::shared_ptr<PreparedScore> prepared;
    // While it waits as the warm page: its renderer ending drops it.
    QMetaObject::Connection watch;
};

// A page that is gone says so at once: whoever waits for it to be ready or
// to have engraved is woken, and finds it ended.
void watchForEnd(ExportPage& rig) {
    const auto end = [ended = rig.ended, ready = rig.ready, loaded = rig.loaded](QString why) {
        if (ended->done) return;
        log::write(kLog, QStringLiteral("the page %1").arg(why));
        ended->fire();
        for (PageSignal* waited : {ready.get(), loaded.get()})
            if (!waited->done) waited->relay.start(0);
    };
    QObject::connect(rig.page, &QWebEnginePage::renderProcessTerminated, rig.page,
                     [end](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                         end(QStringLiteral("lost its renderer (status %1, exit code %2)")
                                 .arg(int(status))
                                 .arg(exitCode));
                     });
    QObject::connect(rig.page, &QWebEnginePage::loadFinished, rig.page,
                     [end, ready = rig.ready](bool ok) {
                         if (!ok && !ready->done) end(QStringLiteral("failed to load"));
                     });
}

std::unique_ptr<ExportPage> startExportPage(const QString& asset) {
    auto rig = std::make_unique<ExportPage>();
    rig->asset = asset;
    rig->view = makeHiddenView();
    rig->page = new AppWebPage(rig->view.get());
    // JPEG has no transparency: the page is drawn on white paper.
    rig->page->setBackgroundColor(Qt::white);
    askForOpaquePage(rig->view.get());
    rig->view->setPage(rig->page);
    rig->page->setZoomFactor(kZoom);
    rig->controller = std::make_shared<EngineWebViewController>(rig->page);
    registerJsHandlers(rig->controller,
                       picturePageHandlers(rig->ready, rig->loaded, QString::fromLatin1(kLog)));
    // The view has its capture size from the start: a resize once the
    // score is engraved would have to wait for the page to take it and for
    // any redraw it starts.
    rig->view->resize(ScoreRenderService::kImageWidth, kViewPixels);
    rig->view->show();
    watchForEnd(*rig);
    rig->page->openAppPage(asset);
    return rig;
}

// The scripts go one per turn of the event loop, in order.
Task<> runInTurns(QPointer<AppWebPage> page, QStringList scripts) {
    for (const QString& script : scripts) {
        if (!page) co_return;
        page->runJavaScript(script);
        auto turn = delay(0);
        co_await std::move(turn);
    }
}

// Lays the page out for capture and gives it the prepared score, once.
void handOverPrepared(AppWebPage* page, PreparedScore& prepared) {
    prepared.page = page;
    if (prepared.handedOver || !prepared.scripts) return;
    prepared.handedOver = true;
    page->setZoomFactor(kZoom);  // a load may reset it
    page->runJavaScript(flowLayout("return true;"));
    fireAndForget(runInTurns(QPointer<AppWebPage>(page), *prepared.scripts), kLog);
}

Task<> makeHandOverScripts(std::shared_ptr<PreparedScore> prepared) {
    auto making = inBackground(
        [xml = prepared->musicXml] { return ScoreRenderService::handOverScripts(xml); });
    prepared->scripts = co_await std::move(making);
    if (AppWebPage* page = prepared->page.data()) handOverPrepared(page, *prepared);
}

// From now on the page engraves `musicXml`, as soon as it is ready.
void prepareScore(ExportPage& rig, const QString& musicXml) {
    rig.prepared = std::make_shared<PreparedScore>();
    rig.prepared->musicXml = musicXml;
    fireAndForget(makeHandOverScripts(rig.prepared), kLog);
    if (rig.ready->done) {
        handOverPrepared(rig.page, *rig.prepared);
        return;
    }
    AppWebPage* page = rig.page;
    QObject::connect(&rig.ready->relay, &QTimer::timeout, page,
                     [page, prepared = rig.prepared] { handOverPrepared(page, *prepared); });
}

std::unique_ptr<ExportPage>& warmPage() {
    static std::unique_ptr<ExportPage> page;
    return page;
}

int& warmHolds() {
    static int holds = 0;
    return holds;
}

void dropWarmPage(const char* why) {
    if (!warmPage()) return;
    QObject::disconnect(warmPage()->watch);
    warmPage().reset();
    log::write(kLog, QStringLiteral("warm page released (%1)").arg(QLatin1String(why)));
}

// Given out by holdWarmPage: the last one dropped releases the page.
struct WarmPageHold {
    ~WarmPageHold() {
        if (--warmHolds() == 0) dropWarmPage("no longer wanted");
    }
};

void startWarmPage(const QString& pageAsset) {
    warmPage() = startExportPage(pageAsset);
    AppWebPage* page = warmPage()->page;
    warmPage()->watch = QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page, [] {
        // Not from inside the page's own signal: the page goes with the view.
        QTimer::singleShot(0, [] { dropWarmPage("its renderer ended"); });
    });
}

std::shared_ptr<void> newHold() {
    ++warmHolds();
    return std::make_shared<WarmPageHold>();
}

}  // namespace

std::shared_ptr<void> ScoreRenderService::holdWarmPage(const QString& pageAsset) {
    if (warmPage() && warmPage()->asset != pageAsset) dropWarmPage("another page asked for");
    if (!warmPage()) startWarmPage(pageAsset);
    return newHold();
}

std::shared_ptr<void> ScoreRenderService::prepareExport(const QString& musicXml,
                                                         const QString& pageAsset) {
    if (musicXml.isEmpty()) return holdWarmPage(pageAsset);
    if (warmPage() && warmPage()->asset != pageAsset) dropWarmPage("another page asked for");
    // A page already given another score cannot take this one: what it
    // reports loaded could still be the other's.
    if (warmPage() && warmPage()->prepared && warmPage()->prepared->musicXml != musicXml)
        dropWarmPage("another score asked for");
    if (!warmPage()) startWarmPage(pageAsset);
    if (!warmPage()->prepared) {
        prepareScore(*warmPage(), musicXml);
        log::write(kLog, QStringLiteral("engraving ahead (%1 characters)").arg(musicXml.size()));
    }
    return newHold();
}

bool ScoreRenderService::hasPreparedEngraving(const QString& musicXml) {
    return warmPage() && warmPage()->prepared && warmPage()->prepared->musicXml == musicXml;
}

bool ScoreRenderService::hasWarmPage() {
    return warmPage() != nullptr;
}

QStringList ScoreRenderService::handOverScripts(const QString& musicXml) {
    // The page engraves a bounded number of measures: only those go, with
    // the score's count for the note under the sheet. The whole text of a
    // huge score was read into the page's document whole: over a gigabyte.
    const EngravedMeasures engraved = engravedMeasuresOf(musicXml);
    const QString text = scoreTextForEngraving(engraved.text);
    const QString count =
        engraved.isCut() ? QStringLiteral(", %1").arg(engraved.measuresInScore) : QString();
    if (text.size() <= kHandOverPiece)
        return {QStringLiteral("loadScore(") + jsonString(text) + count + QStringLiteral(");")};
    QStringList scripts{QStringLiteral("window.mdScorePieces = [];")};
    for (qsizetype at = 0; at < text.size();) {
        qsizetype n = std::min(kHandOverPiece, text.size() - at);
        // A surrogate pair stays whole: half of one cannot be quoted.
        if (at + n < text.size() && text.at(at + n - 1).isHighSurrogate()) --n;
        scripts << QStringLiteral("window.mdScorePieces.push(") + jsonString(text.mid(at, n)) +
                       QStringLiteral(");");
        at += n;
    }
    scripts << QStringLiteral(
        "(function () { const text = window.mdScorePieces.join(\"\"); "
        "delete window.mdScorePieces; loadScore(text") +
               count + QStringLiteral("); })();");
    return scripts;
}

int ScoreRenderService::layoutHeight(const QVariant& scrollHeight) {
    bool ok = false;
    double h = scrollHeight.isNull() ? double(kInitialHeight) : scrollHeight.toDouble(&ok);
    if (!scrollHeight.isNull() && (!ok || !std::isfinite(h))) h = kInitialHeight;
    return int(std::lround(std::clamp(h, 400.0, 15000.0))) + 40;
}

Task<QByteArray> ScoreRenderService::render(QString musicXml, ScoreRenderSettings settings) {
    std::unique_ptr<ExportPage> rig;
    // A warm page engraving another score stays for the one who prepared it.
    if (warmPage() && warmPage()->asset == settings.pageAsset &&
        (!warmPage()->prepared || warmPage()->prepared->musicXml == musicXml))
        rig = std::move(warmPage());
    if (rig) {
        QObject::disconnect(rig->watch);
    } else {
        rig = startExportPage(settings.pageAsset);
    }
    auto ready = rig->ready;
    auto loaded = rig->loaded;
    auto ended = rig->ended;
    std::shared_ptr<PreparedScore> prepared = rig->prepared;
    std::unique_ptr<QWebEngineView> view = std::move(rig->view);
    AppWebPage* page = rig->page;
    auto controller = rig->controller;
    rig.reset();

    // Where an export's time goes, stage by stage, in the log.
    QElapsedTimer clock;
    clock.start();
    QStringList stages;
    const auto stage = [&](const char* name) {
        stages << QStringLiteral("%1 %2 ms").arg(QLatin1String(name)).arg(clock.restart());
    };

    const auto endedFailure = [&] {
        return ExportException(ready->done ? kScoreViewStoppedMessage
                                           : kScoreViewNotStartedMessage);
    };
    if (ended->done) throw endedFailure();
    auto readyWait = waitForPageSignal(ready, settings.readyTimeout);
    const bool isReady = co_await std::move(readyWait);
    if (ended->done) throw endedFailure();
    if (!isReady)
        throw ExportException(
            QStringLiteral("Score renderer timed out loading. Check your internet connection."));
    stage("page ready");
    if (prepared) {
        // Engraving since the page was ready, or from now if its signal
        // has not reached the preparation yet.
        handOverPrepared(page, *prepared);
    } else {
        page->setZoomFactor(kZoom);  // a load may reset it
        auto laidOut = controller->evaluateJavascriptForResult(flowLayout("return true;"));
        co_await std::move(laidOut);
        auto making = inBackground([musicXml] { return handOverScripts(musicXml); });
        const QStringList scripts = co_await std::move(making);
        for (const QString& script : scripts) {
            if (ended->done) throw endedFailure();
            auto handOver = controller->evaluateJavascript(script);
            co_await std::move(handOver);
        }
    }
    if (ended->done) throw endedFailure();
    auto loadedWait = waitForPageSignal(loaded, settings.loadedTimeout);
    const bool isLoaded = co_await std::move(loadedWait);
    if (ended->done) throw endedFailure();
    if (!isLoaded)
        throw ExportException(
            QStringLiteral("Score render timed out. The score may be too complex."));
    stage("engraved");

    auto layout = controller->evaluateJavascriptForResult(flowLayout("return score.scrollHeight;"));
    const int cssHeight = layoutHeight(co_await std::move(layout));
    if (settings.onLayout) settings.onLayout(QSize(kLayoutWidth, cssHeight));
    // Only a finished page is captured.
    auto settled = waitForSettledEngraving(controller, settings.loadedTimeout);
    if (!co_await std::move(settled))
        throw ExportException(
            QStringLiteral("Score render timed out. The score may be too complex."));

    stage("laid out");
    // Even a score that fits one view is taken as a band: the band's marker
    // tells a frame of the finished page from one the compositor has not
    // replaced yet, which would hold the score only as far as it was drawn.
    auto bands = captureInBands(view.get(), controller, cssHeight, settings.loadedTimeout);
    std::optional<ColumnCapture> capture = co_await std::move(bands);
    if (!capture || capture->height < 1)
        throw ExportException(QStringLiteral("Failed to capture score image."));
    stage("captured");
    // The page's part is done: what its view holds goes before the picture
    // is made.
    view.reset();

    const int height = capture->height;
    auto encoding = inBackground(
        [capture = std::move(*capture)]() mutable { return stitchedJpeg(std::move(capture)); });
    const QByteArray jpeg = co_await std::move(encoding);
    if (jpeg.isEmpty()) throw ExportException(QStringLiteral("Failed to capture score image."));
    stage("encoded");
    log::write(kLog, QStringLiteral("captured %1x%2%3 (%4)")
                         .arg(kImageWidth)
                         .arg(height)
                         .arg(prepared ? QStringLiteral(", engraved ahead") : QString())
                         .arg(stages.join(QStringLiteral(", "))));
    // No page for the next export is started here: starting a web view
    // holds the window's thread, and the save dialog comes next. A holder
    // that wants the next export engraved ahead asks again once this one is done.
    co_return jpeg;
}

}  // namespace md
