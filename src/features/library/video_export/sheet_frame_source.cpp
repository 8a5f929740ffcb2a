#include "features/library/video_export/sheet_frame_source.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>

#include "features/library/video_export/hidden_web_view.h"
#include "features/score_viewer/bridge/engraving_settled.h"
#include "features/score_viewer/bridge/page_signal.h"
#include "features/score_viewer/bridge/picture_page_handlers.h"
#include "features/score_viewer/bridge/score_page_scripts.h"
#include "shared/utils/engraving_text.h"

namespace md {
namespace {

constexpr char kLog[] = "SheetExport";
constexpr int kJpegQuality = 90;

QByteArray jpegOf(const QImage& image) {
    if (image.isNull()) return {};
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888))) return {};
    return bytes;
}

}  // namespace

SheetFrameSource::SheetFrameSource(QString musicXml, std::vector<NoteEvent> events,
                                   SheetSourceSettings settings)
    : musicXml_(std::move(musicXml)), events_(std::move(events)), settings_(std::move(settings)) {}

SheetFrameSource::~SheetFrameSource() {
    if (unregister_) unregister_();
}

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

int SheetFrameSource::cueIndexAt(const std::vector<SheetCue>& cues, double t) {
    if (cues.empty()) return -1;
    const auto after = std::upper_bound(cues.begin(), cues.end(), t,
                                        [](double v, const SheetCue& c) { return v < c.time; });
    return std::max(0, int(after - cues.begin()) - 1);
}

QRectF SheetFrameSource::fitRect(QSizeF picture, QSizeF frame) {
    const double w = picture.width(), h = picture.height();
    if (!(w > 0 && h > 0)) return QRectF(QPointF(0, 0), frame);
    const double scale = std::min(frame.width() / w, frame.height() / h);
    return QRectF((frame.width() - w * scale) / 2, 0, w * scale, h * scale);
}

QImage SheetFrameSource::composite(const QByteArray& jpeg, QSize frame) {
    QImage out(frame, QImage::Format_RGB32);
    out.fill(QColor::fromRgba(kSheetPaper));
    if (jpeg.isEmpty()) return out;
    const QImage shot = QImage::fromData(jpeg, "JPEG");
    if (shot.isNull()) return out;
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(fitRect(QSizeF(shot.size()), QSizeF(frame)), shot);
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
}

Task<> SheetFrameSource::startWebView() {
    auto ready = std::make_shared<PageSignal>();
    loaded_ = std::make_shared<PageSignal>();
    const QString component = QString::fromLatin1(kLog);
    view_ = settings_.makeView
                ? settings_.makeView(size_, QColor(Qt::white), component)
                : std::make_unique<HiddenWebView>(size_, QColor(Qt::white), component);
    unregister_ = registerJsHandlers(
        view_->controller(), picturePageHandlers(ready, loaded_, QString::fromLatin1(kLog)));
    view_->open(settings_.pageAsset);
    auto waiting = waitForPageSignal(ready, settings_.readyTimeout);
    if (!co_await std::move(waiting))
        throw SheetExportError(QStringLiteral("Score renderer timed out loading."));
}

Task<> SheetFrameSource::loadAndPrepareScore() {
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

int SheetFrameSource::nextShownCue(const std::vector<SheetCue>& cues, int index) {
    int next = index + 1;
    while (next + 1 < int(cues.size()) && cues[size_t(next + 1)].time == cues[size_t(next)].time)
        ++next;
    return next;
}

Task<> SheetFrameSource::startCursorMove(int index) {
    auto previous = finishCursorMove();
    co_await std::move(previous);
    const SheetCue& cue = cues_[size_t(index)];
    const QString call =
        QStringLiteral("setCursor(%1, %2);").arg(cue.measureIndex).arg(cue.stepIndex);
    cursorCue_ = index;
    cursorMoved_.start();
    pendingMove_.emplace(view_->controller()->evaluateJavascript(call));
}

Task<> SheetFrameSource::finishCursorMove() {
    if (!pendingMove_) co_return;
    Task<> moving = std::move(*pendingMove_);
    pendingMove_.reset();
    co_await std::move(moving);
}

Task<const QImage*> SheetFrameSource::frameAt(double seconds) {
    const int index = cueIndexAt(cues_, seconds);
    if (index == lastCue_ && last_) co_return &*last_;
    if (!view_) throw StateError(QStringLiteral("the sheet source was not prepared"));
    if (index >= 0) {
        if (cursorCue_ != index) {
            auto starting = startCursorMove(index);
            co_await std::move(starting);
        }
        auto moving = finishCursorMove();
        co_await std::move(moving);
        const qint64 left = settings_.cueSettle.count() - cursorMoved_.elapsed();
        if (left > 0) {
            auto settling = delay(int(left));
            co_await std::move(settling);
        }
    }
    const QImage shot = view_->grab();
    ++screenshots_;
    last_ = composite(jpegOf(shot), size_);
    lastCue_ = index;
    // The cursor goes on to the next cue shown at once; the page's answer
    // and the settle time pass while the frames of this cue are painted.
    if (index >= 0) {
        const int next = nextShownCue(cues_, index);
        if (next < int(cues_.size())) {
            auto starting = startCursorMove(next);
            co_await std::move(starting);
        }
    }
    co_return &*last_;
}

Task<> SheetFrameSource::dispose() {
    last_.reset();
    // A move no frame waited for still reports its failure.
    if (pendingMove_) {
        fireAndForget(std::move(*pendingMove_), kLog);
        pendingMove_.reset();
    }
    if (unregister_) {
        unregister_();
        unregister_ = {};
    }
    view_.reset();
    co_return;
}

}  // namespace md
