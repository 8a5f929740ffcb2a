/*
 * Turns the engraved score into video frames from a few pictures of a web page. prepare must come
 * first: it reduces the notes to cues, loads the score into the view and asks the page where its
 * cursor stands at each cue. frameAt then maps a time to a cue, has the page scrolled and pictured
 * only when that cue needs another scroll, and paints the covered rows and the cursor over the
 * picture. Picture and finished frame are kept as members between calls, so calls must follow one
 * another and not overlap.
 */
#include "features/library/video_export/sheet_frame_source.h"

#include <QDeadlineTimer>
#include <QPainter>
#include <QVariantList>
#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "features/library/video_export/hidden_web_view.h"
#include "features/score_viewer/bridge/engraving_settled.h"
#include "features/score_viewer/bridge/page_signal.h"
#include "features/score_viewer/bridge/picture_page_handlers.h"
#include "features/score_viewer/bridge/score_page_scripts.h"
#include "shared/utils/engraving_text.h"

namespace md {
namespace {

constexpr char kLog[] = "SheetExport";

// Scrolls the score and colours the strip along the view's bottom, outside
// the frame's rows; answers where the score stands.
constexpr char kScrollScript[] = R"JS((function (top, colour, rows) {
  let marker = document.getElementById("md-frame-marker");
  if (!marker) {
    marker = document.createElement("div");
    marker.id = "md-frame-marker";
    marker.style.cssText = "position:fixed;left:0;right:0;bottom:0;z-index:2147483647;" +
      "pointer-events:none;height:" + rows + "px";
    document.documentElement.appendChild(marker);
  }
  marker.style.background = colour;
  return scrollScoreTo(top);
}))JS";

constexpr int kPictureRetryMs = 15;

// Reads a single pixel, in the middle column and halfway up the strip: in a grab 724 rows high
// with 4 marker pixels that is row 724 - 1 - 2 = 721, inside rows 720 to 723. A null grab, or one
// no taller than the strip, counts as not showing it, so pictureAt tries again.
bool showsMarker(const QImage& grab, int markerPixels, const QColor& want) {
    if (grab.isNull() || grab.height() <= markerPixels || markerPixels < 1) return false;
    const QColor got = grab.pixelColor(grab.width() / 2, grab.height() - 1 - markerPixels / 2);
    return std::abs(got.red() - want.red()) <= 8 && std::abs(got.green() - want.green()) <= 8 &&
           std::abs(got.blue() - want.blue()) <= 8;
}

}  // namespace

// One picture's colour differs from the last by at least 31 in each channel, well beyond the 8
// that showsMarker tolerates. Picture 0 gets (90, 40, 170), picture 1 (143, 137, 201).
QColor SheetFrameSource::markerColour(int n) {
    return QColor((n * 53 + 90) % 256, (n * 97 + 40) % 256, (n * 31 + 170) % 256);
}

SheetFrameSource::SheetFrameSource(QString musicXml, std::vector<NoteEvent> events,
                                   int semitoneOffset, SheetSourceSettings settings)
    : musicXml_(std::move(musicXml))
    , events_(std::move(events))
    , semitoneOffset_(semitoneOffset)
    , settings_(std::move(settings)) {}

// The body runs before the members are destroyed, so the handlers go while view_ still exists;
// after dispose there are none left to remove.
SheetFrameSource::~SheetFrameSource() {
    if (unregister_) unregister_();
}

// Sorting makes the cues fit for the binary search in cueIndexAt. Only neighbours are compared:
// positions (0,0), (0,0), (0,1) give two cues, while music that returns to (0,0) later gets a new
// cue there.
std::vector<SheetCue> SheetFrameSource::buildCues(const std::vector<NoteEvent>& events) {
    std::vector<const NoteEvent*> notes;
    for (const NoteEvent& e : events)
        if (!e.isRest) notes.push_back(&e);
    std::stable_sort(notes.begin(), notes.end(),
                     [](const NoteEvent* a, const NoteEvent* b) { return a->start < b->start; });
    std::vector<SheetCue> cues;
    for (const NoteEvent* e : notes) {
        if (!cues.empty() && cues.back().measureIndex == e->measureIndex &&
            cues.back().stepIndex == e->stepIndex)
            continue;
        cues.push_back({e->start, e->measureIndex, e->stepIndex});
    }
    return cues;
}

double SheetFrameSource::computeDuration(const std::vector<NoteEvent>& events) {
    double end = 0;
    for (const NoteEvent& e : events)
        if (!e.isRest) end = std::max(end, e.start + e.duration);
    return end + 1.0;
}

// Needs cues sorted by time. The search finds the first cue after t, and the one before it is
// current: with cues at 0, 1 and 2 s, t = 1 gives 2 - 1 = 1, and t = -0.5 gives -1, raised to 0.
int SheetFrameSource::cueIndexAt(const std::vector<SheetCue>& cues, double t) {
    if (cues.empty()) return -1;
    const auto after = std::upper_bound(cues.begin(), cues.end(), t,
                                        [](double v, const SheetCue& c) { return v < c.time; });
    return std::max(0, int(after - cues.begin()) - 1);
}

// The tighter side sets the scale: 2000 x 1000 in a frame of 1000 x 800 takes min(0.5, 0.8) and
// becomes 1000 x 500, leaving 300 rows below. The negated test sends NaN sizes to the whole frame
// as well.
QRectF SheetFrameSource::fitRect(QSizeF picture, QSizeF frame) {
    const double w = picture.width(), h = picture.height();
    if (!(w > 0 && h > 0)) return QRectF(QPointF(0, 0), frame);
    const double scale = std::min(frame.width() / w, frame.height() / h);
    return QRectF((frame.width() - w * scale) / 2, 0, w * scale, h * scale);
}

QImage SheetFrameSource::composite(const QImage& page, std::optional<QRectF> cursor, QSize frame,
                                   const std::vector<std::pair<double, double>>& paper) {
    QImage out(frame, QImage::Format_RGB32);
    out.fill(QColor::fromRgba(kSheetPaper));
    if (page.isNull()) return out;
    const QRectF target = fitRect(QSizeF(page.size()), QSizeF(frame));
    QPainter p(&out);
    if (target.size() == QSizeF(page.size()))
        p.drawImage(target.topLeft(), page);
    else {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, page);
    }
    // Picture pixels to frame pixels; one factor serves both directions because fitRect keeps the
    // proportions.
    const double k = target.width() / page.width();
    // Covered in the page's own white.
    for (const auto& [from, to] : paper)
        p.fillRect(QRectF(target.left(), target.top() + from * k, target.width(), (to - from) * k)
                       .intersected(target),
                   Qt::white);
    if (cursor) {
        const QRectF c(target.left() + cursor->left() * k, target.top() + cursor->top() * k,
                       cursor->width() * k, cursor->height() * k);
        // Drawn after the white rows so they cannot hide it. fromRgba keeps the alpha, which
        // QColor's constructor from a QRgb would drop, and without it the cursor would cover the
        // notes.
        p.fillRect(c.intersected(target), QColor::fromRgba(kSheetCursor));
    }
    return out;
}

Task<> SheetFrameSource::prepare(QSizeF frameSize) {
    size_ = frameSize.toSize();
    cues_ = buildCues(events_);
    duration_ = computeDuration(events_);
    auto starting = startWebView();
    co_await std::move(starting);
    auto loading = loadAndPrepareScore();
    co_await std::move(loading);
    auto measuring = measureCursor();
    co_await std::move(measuring);
}

Task<> SheetFrameSource::startWebView() {
    auto ready = std::make_shared<PageSignal>();
    loaded_ = std::make_shared<PageSignal>();
    const QString component = QString::fromLatin1(kLog);
    const QSize viewSize(size_.width(), size_.height() + kMarkerRows);
    view_ = settings_.makeView
                ? settings_.makeView(viewSize, QColor(Qt::white), component)
                : std::make_unique<HiddenWebView>(viewSize, QColor(Qt::white), component);
    // The handlers are in place before the page opens, so a page that reports early is still
    // heard.
    unregister_ = registerJsHandlers(
        view_->controller(), picturePageHandlers(ready, loaded_, QString::fromLatin1(kLog)));
    view_->open(settings_.pageAsset);
    auto waiting = waitForPageSignal(ready, settings_.readyTimeout);
    if (!co_await std::move(waiting))
        throw SheetExportError(QStringLiteral("Score renderer timed out loading."));
}

Task<> SheetFrameSource::loadAndPrepareScore() {
    // Engraved in the key of the video's sound, as the viewer shows it.
    if (semitoneOffset_ != 0) {
        auto transposing = view_->controller()->evaluateJavascript(
            QStringLiteral("setTranspose(%1);").arg(semitoneOffset_));
        co_await std::move(transposing);
    }
    const QVariantList args{scoreTextForEngraving(musicXml_)};
    auto handOver =
        view_->controller()->evaluateJavascript(buildJsCall(QStringLiteral("loadScore"), args));
    co_await std::move(handOver);
    auto waiting = waitForPageSignal(loaded_, settings_.loadedTimeout);
    if (!co_await std::move(waiting))
        throw SheetExportError(QStringLiteral("Score render timed out."));
    auto settle = delay(int(settings_.afterLoad.count()));
    co_await std::move(settle);
    auto tidy = view_->controller()->evaluateJavascript(hidingScorePageChrome("return true;"));
    co_await std::move(tidy);
    auto settleTidy = delay(int(settings_.afterTidy.count()));
    co_await std::move(settleTidy);
    // Without its scroll bar the page is wider and draws itself again.
    auto settled = waitForSettledEngraving(view_->controller(), settings_.loadedTimeout);
    if (!co_await std::move(settled))
        throw SheetExportError(QStringLiteral("Score render timed out."));
}

Task<> SheetFrameSource::measureCursor() {
    QVariantList places;
    // Each place is wrapped in a QVariant because << between two lists joins them, which would
    // flatten the pairs into one row of numbers.
    for (const SheetCue& cue : cues_)
        places << QVariant(QVariantList{cue.measureIndex, cue.stepIndex});
    auto asking = view_->controller()->evaluateJavascriptForResult(
        buildJsCall(QStringLiteral("cursorBoxes"), QVariantList{QVariant(places)}));
    const QVariant answer = co_await std::move(asking);
    std::optional<SheetCursorLayout> layout = SheetCursorLayout::fromPage(answer);
    // frameAt uses one index for cues, scrolls and boxes, so the counts must agree.
    if (!layout || layout->boxes.size() != cues_.size()) {
        log::write(kLog, QStringLiteral("the page did not say where its cursor stands"));
        throw SheetExportError(QStringLiteral("Score render failed."));
    }
    layout_ = std::move(*layout);
    // The marker's rows are never part of a frame.
    layout_.viewport.setHeight(std::max(1.0, layout_.viewport.height() - kMarkerRows));
    // Taken after the view has been shortened, or a system reaching into the marker's rows would
    // count as wholly in view.
    scrolls_ = layout_.scrolls();
}

Task<> SheetFrameSource::pictureAt(double scroll) {
    const QColor colour = markerColour(screenshots_);
    auto scrolling = view_->controller()->evaluateJavascriptForResult(
        QStringLiteral("%1(%2, \"%3\", %4)")
            .arg(QString::fromUtf8(kScrollScript))
            .arg(scroll)
            .arg(colour.name())
            .arg(kMarkerRows));
    bool ok = false;
    const double top = (co_await std::move(scrolling)).toDouble(&ok);
    auto settling = delay(int(settings_.scrollSettle.count()));
    co_await std::move(settling);
    const double viewRows = size_.height() + kMarkerRows;
    QImage grab = view_->grab();
    // The grab may be finer than the view: for 720 frame rows the view has 724, and a grab 1448
    // high gives 4 * 1448 / 724 = 8.
    int markerPixels = int(std::lround(kMarkerRows * grab.height() / viewRows));
    const QDeadlineTimer patience(settings_.pictureTimeout);
    while (!showsMarker(grab, markerPixels, colour)) {
        if (patience.hasExpired()) {
            log::write(kLog, QStringLiteral("the page never showed its scroll to %1").arg(scroll));
            throw SheetExportError(QStringLiteral("Score render failed."));
        }
        auto retry = delay(kPictureRetryMs);
        co_await std::move(retry);
        grab = view_->grab();
        // Worked out anew for each grab, since a null one has height 0 and gives no marker pixels.
        markerPixels = int(std::lround(kMarkerRows * grab.height() / viewRows));
    }
    page_ = grab.copy(0, 0, grab.width(), grab.height() - markerPixels);
    ++screenshots_;
    pageScroll_ = scroll;
    // The scroll asked for is what frameAt compares; the one reached places the cursor and the
    // covered rows. Were they one value, a page that stops short of the request would be pictured
    // again for each new cue.
    pageTop_ = ok ? top : scroll;
    pagePaper_.clear();
    // Page pixels to picture pixels. paperRows counts from the view's top, so the view's own
    // offset in the page is added.
    const double k = page_->width() / layout_.pageWidth;
    for (const auto& [from, to] : layout_.paperRows(pageTop_))
        pagePaper_.emplace_back(from * k + layout_.viewport.top() * k,
                                to * k + layout_.viewport.top() * k);
}

Task<const QImage*> SheetFrameSource::frameAt(double seconds) {
    const int index = cueIndexAt(cues_, seconds);
    // Without cues the index is -1, just like lastCue_ at the start, so last_ must be checked too
    // or the first call would return a frame that does not exist.
    if (index == lastCue_ && last_) co_return &*last_;
    if (!view_) throw StateError(QStringLiteral("the sheet source was not prepared"));
    const double scroll = index >= 0 ? scrolls_[size_t(index)] : 0.0;
    if (!page_ || pageScroll_ != scroll) {
        auto picturing = pictureAt(scroll);
        co_await std::move(picturing);
    }
    const std::optional<QRectF> cursor =
        index >= 0 ? layout_.cursorInPicture(size_t(index), pageTop_, page_->width())
                   : std::nullopt;
    last_ = composite(*page_, cursor, size_, pagePaper_);
    lastCue_ = index;
    // Points into last_, so the caller may use it only until the next frame is composed or dispose
    // runs.
    co_return &*last_;
}

Task<> SheetFrameSource::dispose() {
    last_.reset();
    page_.reset();
    if (unregister_) {
        unregister_();
        unregister_ = {};
    }
    view_.reset();
    co_return;
}

}  // namespace md
