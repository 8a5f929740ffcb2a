/*
 * Answers the calls of the score page. Readiness, load and title reports go to the viewer, while
 * play and measure requests go to the services. A title report also starts the thumbnail chain:
 * after a delay the page is asked for a picture, which arrives as a separate onThumbnail call and
 * is matched through the pending id. The report that the whole score is drawn can overtake the
 * view's first frame, so it is parked in the shared context until that frame has been shown.
 */
#include "features/score_viewer/providers/score_page_handlers.h"

#include <QCoreApplication>
#include <QTimer>
#include <cmath>

#include "core/errors.h"
#include "core/log.h"
#include "features/score_viewer/bridge/js_bridge.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"

namespace md {
namespace {

using Ctx = std::shared_ptr<ScorePageHandlerContext>;
const QString kComponent = QStringLiteral("WebView");
const QString kCatalogPrefix = QStringLiteral("catalog:");

QString firstText(const QVariantList& args) {
    return args.isEmpty() ? QString() : args.first().toString();
}

// A missing thumbnail counts as short; 4999 characters are replaced, 5000 are kept.
bool isShort(const std::optional<QString>& thumbnail) {
    return !thumbnail || thumbnail->size() < kShortThumbnailLength;
}

// A context without a mounted function counts as not shown, so handlers that ask do nothing.
bool mounted(const Ctx& c) {
    return c->mounted && c->mounted();
}

// The context and arguments are taken by value because the coroutine goes on after its caller has
// returned.
Task<QVariant> onTitleReceived(Ctx c, QVariantList args) {
    if (!mounted(c)) co_return QVariant();
    // The page sends the title once the last of the score is drawn.
    log::write(kComponent, QStringLiteral("whole score drawn"));
    auto wholeDrawn = [c] {
        // Asked again because this may run much later than the report, when the view is already
        // gone.
        if (!mounted(c)) return;
        if (c->wholeScoreDrawn) c->wholeScoreDrawn();
        c->viewer->onWholeScoreDrawn();
    };
    // Between onScoreLoaded and the view's own frame the report is parked; the loaded callback in
    // _buildJsHandlers picks it up. Otherwise it runs at once.
    if (c->awaitingFirstSystems)
        c->afterFirstSystems = std::move(wholeDrawn);
    else
        wholeDrawn();
    // Read once, before anything is awaited, so the later steps keep to this score even if another
    // is opened meanwhile.
    const std::optional<QString> id = c->currentScoreId ? c->currentScoreId() : std::nullopt;
    QString storedTitle = id && c->services.storedTitle ? c->services.storedTitle(*id) : QString();
    // The stored title comes first, then the catalogue's, then the page's own. An id of
    // "catalog:42" is looked up as "42"; ids without the prefix skip the lookup.
    if (storedTitle.isEmpty() && id && id->startsWith(kCatalogPrefix) && c->services.catalogTitle) {
        try {
            auto lookup = c->services.catalogTitle(id->mid(kCatalogPrefix.size()));
            const std::optional<QString> title = co_await std::move(lookup);
            if (title) storedTitle = *title;
        } catch (const std::exception& e) {
            // A failed lookup is only logged; the empty title lets the page's own one be used
            // below.
            log::writeRaw(QStringLiteral("[WebView] Failed to resolve catalog title: ") +
                          errorText(e));
            storedTitle.clear();
        }
    }
    const QString pageTitle = firstText(args);
    c->viewer->setTitle(storedTitle.isEmpty() ? pageTitle : storedTitle);

    if (!id) co_return QVariant();
    const std::optional<QString> stored =
        c->services.storedThumbnail ? c->services.storedThumbnail(*id) : std::nullopt;
    // A stored thumbnail that is long enough ends the work here, so the page is not asked to draw
    // one again.
    if (!isShort(stored)) co_return QVariant();
    auto wait = delay(c->services.thumbnailDelayMs);
    co_await std::move(wait);
    // Set before the call, because the picture is not taken from the call's result: onThumbnail
    // receives it and needs this id to know which score it belongs to.
    c->_pendingThumbnailId = *id;
    auto capture =
        callWebViewFunction(c->controller, QStringLiteral("captureThumbnail"), {kThumbnailWidth});
    co_await std::move(capture);
    co_return QVariant();
}

Task<QVariant> onThumbnail(Ctx c, QVariantList args) {
    const QString data = firstText(args);
    // Takes the id out even if the picture turns out empty, so one request accepts one answer and
    // a picture nobody asked for is dropped.
    const std::optional<QString> id = std::exchange(c->_pendingThumbnailId, std::nullopt);
    if (data.isEmpty() || !id) co_return QVariant();
    const std::optional<QString> stored =
        c->services.storedThumbnail ? c->services.storedThumbnail(*id) : std::nullopt;
    // Looked up again because a thumbnail may have been stored since the request was made; a long
    // one is not overwritten.
    if (!isShort(stored) || !c->services.updateThumbnail) co_return QVariant();
    try {
        auto update = c->services.updateThumbnail(*id, data);
        co_await std::move(update);
    } catch (const std::exception& e) {
        // A catalogue score has no record to keep its thumbnail in.
        log::write(kComponent,
                   QStringLiteral("thumbnail not stored for %1: %2").arg(*id, errorText(e)));
    }
    co_return QVariant();
}

QVariant onMeasureSelected(const Ctx& c, const QVariantList& args) {
    if (c->practiceMode || !mounted(c) || args.isEmpty()) return {};
    bool ok = false;
    const double measure = args.first().toDouble(&ok);
    // Text that is no number fails the conversion, and NaN or infinity would pass it but cannot be
    // turned into an int.
    if (!ok || !std::isfinite(measure)) {
        log::write(kComponent, QStringLiteral("onMeasureSelected without a measure number: ") +
                                   firstText(args));
        return {};
    }
    // The fraction is cut off, not rounded: 12.7 skips to measure 12.
    if (c->services.skipToMeasure) c->services.skipToMeasure(static_cast<int>(std::trunc(measure)));
    return {};
}

QVariant onSpacePressed(const Ctx& c) {
    if (c->practiceMode || !mounted(c)) return {};
    // Without an isPlaying function playback counts as stopped, so the key asks for play.
    const bool playing = c->services.isPlaying && c->services.isPlaying();
    if (playing) {
        if (c->services.pause) c->services.pause();
    } else if (c->services.play) {
        c->services.play();
    }
    return {};
}

}  // namespace

JsHandlerTable _buildJsHandlers(std::shared_ptr<ScorePageHandlerContext> context) {
    // Each handler that needs the context captures this shared pointer, so the context lives as
    // long as the table or a running coroutine holds it.
    Ctx c = std::move(context);
    JsHandlerTable table;
    table.emplace_back(QStringLiteral("onReady"), syncJsHandler([c](const QVariantList&) {
                           // A late report from a page whose view is gone must not reach the
                           // viewer.
                           if (mounted(c)) c->viewer->onReady();
                           return QVariant();
                       }));
    table.emplace_back(QStringLiteral("onScoreLoaded"), syncJsHandler([c](const QVariantList&) {
                           if (!mounted(c)) return QVariant();
                           // The page has its first systems on screen; the
                           // view shows them a frame of its own later.
                           c->awaitingFirstSystems = true;
                           // The waiting flag is already up at this point, because
                           // afterSystemsShown may call this at once and it has to be the last to
                           // touch the flag.
                           auto loaded = [c] {
                               c->awaitingFirstSystems = false;
                               // The flag is lowered even when the view is gone; only the report
                               // to the viewer is skipped.
                               if (mounted(c)) c->viewer->onScoreLoaded();
                               // Queued behind the view state's own change
                               // to loaded.
                               if (auto next = std::exchange(c->afterFirstSystems, nullptr))
                                   QMetaObject::invokeMethod(QCoreApplication::instance(),
                                                             std::move(next), Qt::QueuedConnection);
                           };
                           // Without this function there is no frame to wait for: the flag drops
                           // again before the handler returns, and a later title report runs
                           // directly.
                           if (c->afterSystemsShown)
                               c->afterSystemsShown(loaded);
                           else
                               loaded();
                           return QVariant();
                       }));
    // Passed without syncJsHandler because it returns a task of its own: it waits for the
    // catalogue, the delay and the page.
    table.emplace_back(QStringLiteral("onTitleReceived"),
                       [c](QVariantList args) { return onTitleReceived(c, std::move(args)); });
    table.emplace_back(QStringLiteral("onThumbnail"),
                       [c](QVariantList args) { return onThumbnail(c, std::move(args)); });
    table.emplace_back(QStringLiteral("onLog"), syncJsHandler([](const QVariantList& args) {
                           log::writeRaw(QStringLiteral("[JS] ") + firstText(args));
                           return QVariant();
                       }));
    // The page's call gets an empty answer; selecting a note has no effect here.
    table.emplace_back(QStringLiteral("onNoteSelected"),
                       syncJsHandler([](const QVariantList&) { return QVariant(); }));
    table.emplace_back(QStringLiteral("onSpacePressed"),
                       syncJsHandler([c](const QVariantList&) { return onSpacePressed(c); }));
    table.emplace_back(
        QStringLiteral("onMeasureSelected"),
        syncJsHandler([c](const QVariantList& args) { return onMeasureSelected(c, args); }));
    table.emplace_back(QStringLiteral("onAddPagePressed"), syncJsHandler([c](const QVariantList&) {
                           if (c->practiceMode) return QVariant();
                           // After the frame in progress, as a tap would.
                           QTimer::singleShot(0, [c] {
                               // Looked up when the timer fires, not when the page called.
                               if (c->openAddPage) c->openAddPage();
                           });
                           return QVariant();
                       }));
    return table;
}

}  // namespace md
