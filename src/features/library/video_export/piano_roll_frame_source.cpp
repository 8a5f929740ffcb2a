/*
 * Turns note events into video frames: the simulation is stepped to the frame's time, the roll is
 * painted from its state, and a picture of the hands is laid on top. prepare must finish first,
 * since it fixes the size, loads the notes and opens the hands pages. From then on drawFrame fills
 * up a queue of picture requests, paints the roll and takes one picture from the queue's front, so
 * the queue pays off when times advance by one frame. dispose waits for the requests still open
 * before it lets the pages go.
 */
#include "features/library/video_export/piano_roll_frame_source.h"

#include <QPainter>
#include <cmath>
#include <limits>

#include "core/async.h"
#include "core/log.h"
#include "features/library/video_export/hidden_web_view.h"
#include "features/library/video_export/video_export_types.h"
#include "features/score_viewer/bridge/page_signal.h"
#include "features/score_viewer/data/hands_timeline.h"
#include "features/score_viewer/providers/hands_overlay_controller.h"
#include "features/score_viewer/widgets/piano_roll_painter.h"
#include "shared/utils/asset_bundle.h"

namespace md {
namespace {

const QString kPngPrefix = QStringLiteral("data:image/png;base64,");

}  // namespace

PianoRollFrameSource::PianoRollFrameSource(std::vector<NoteEvent> events, int semitoneOffset,
                                           bool showHands, double bpm, HandsSourceSettings hands)
    : events_(std::move(events))
    , semitoneOffset_(semitoneOffset)
    , showHands_(showHands)
    , bpm_(bpm)
    , handsSettings_(std::move(hands))
    , sim_(semitoneOffset, kVideoFps)
    , frames_(kKeptFrames) {
    // Callers may leave the reader unset; openHandsPage calls it unchecked, so a default is put in
    // here.
    if (!handsSettings_.readModel)
        handsSettings_.readModel = [] { return loadAssetBytes(kHandModelAsset); };
    // Only a long score is sent in windows, which need the onset order.
    if (showHands_ && events_.size() > kMaxHandsEntries && !isSortedByOnset(events_)) {
        // An empty copy is how handsEvents() knows that events_ itself may be used, so it stays
        // empty for a short or already sorted score.
        sortedEvents_ = events_;
        sortByOnset(sortedEvents_);
    }
}

// A destructor cannot await the requests still open. dispose does that and empties the page list,
// which leaves nothing to unregister here.
PianoRollFrameSource::~PianoRollFrameSource() {
    for (const auto& page : handsPages_)
        if (page->unregister) page->unregister();
}

Task<> PianoRollFrameSource::prepare(QSizeF frameSize) {
    // The hands pages are opened last because openHandsPage reads the size, the keyboard height,
    // the layout and the duration set up here.
    size_ = frameSize.toSize();
    keyboardH_ = RollFrameSimulation::keyboardHeightFor(frameSize);
    sim_.prepare(events_, frameSize, keyboardH_);
    if (showHands_) {
        auto starting = startHands();
        co_await std::move(starting);
    }
}

Task<> PianoRollFrameSource::startHands() {
    // The pages load side by side; every one is awaited before a failure is
    // passed on, so none runs on into a source that is gone.
    std::vector<Task<>> opening;
    for (int i = 0; i < kHandsPages; ++i) {
        auto page = std::make_shared<HandsPage>();
        // Listed before it has opened, so that the destructor can still unregister its handlers
        // when opening fails halfway.
        handsPages_.push_back(page);
        opening.push_back(openHandsPage(page));
    }
    std::exception_ptr failure;
    for (Task<>& task : opening) {
        try {
            co_await std::move(task);
        } catch (...) {
            // The first failure is the one passed on; a later one is dropped, but its task has
            // still been awaited.
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    bool noWebGl = false;
    // One page without WebGL is enough to give up the hands: batches go to the pages in turn, so
    // half of the pictures would be missing.
    for (const auto& page : handsPages_) noWebGl = noWebGl || page->noWebGl;
    if (noWebGl) {
        // Frames with an empty canvas over them would claim hands never drawn.
        log::write(QStringLiteral("HandsExport"),
                   QStringLiteral("the hands page has no WebGL: the video is made without them"));
        for (const auto& page : handsPages_)
            if (page->unregister) page->unregister();
        // drawFrame takes an empty page list as the sign to draw the roll alone.
        handsPages_.clear();
        handsDropped_ = true;
    }
}

// Brings one page to the point where it can render: handlers, load, ready signal, WebGL check,
// hand model, then layout and notes. A timeout throws, while missing WebGL is a normal return with
// noWebGl set, which startHands acts on once the other page has finished too.
Task<> PianoRollFrameSource::openHandsPage(std::shared_ptr<HandsPage> page) {
    auto ready = std::make_shared<PageSignal>();
    auto loaded = std::make_shared<PageSignal>();
    page->view = std::make_unique<HiddenWebView>(size_, QColor(Qt::transparent),
                                                 QStringLiteral("HandsExport"));
    WebViewControllerPtr controller = page->view->controller();
    // The handler holds the controller weakly, so being registered on it does not keep it alive.
    std::weak_ptr<WebViewController> weak = controller;
    JsHandlerTable handlers;
    handlers.emplace_back(
        QStringLiteral("onHandsReady"), syncJsHandler([ready, weak](const QVariantList&) {
            // The page may report ready more than once. The first call fires the signal and tells
            // the page to stop its interval; later ones find the signal done and change nothing.
            if (!ready->done) {
                ready->fire();
                if (auto c = weak.lock())
                    fireAndForget(callWebViewFunction(c, QStringLiteral("clearReadyInterval")),
                                  "HandsExport");
            }
            return QVariant();
        }));
    handlers.emplace_back(QStringLiteral("onHandsLoaded"),
                          syncJsHandler([loaded](const QVariantList&) {
                              loaded->fire();
                              return QVariant();
                          }));
    handlers.emplace_back(QStringLiteral("onLog"), syncJsHandler([](const QVariantList& args) {
                              log::writeRaw(QStringLiteral("[HandsExport JS] ") +
                                            (args.isEmpty() ? QString() : args.first().toString()));
                              return QVariant();
                          }));
    // Registered before the page is opened, so a signal sent early in its loading is not missed.
    page->unregister = registerJsHandlers(controller, handlers);
    page->view->open(handsSettings_.pageAsset);

    auto waitingReady = waitForPageSignal(ready, handsSettings_.readyTimeout);
    if (!co_await std::move(waitingReady)) throw VideoExportException(kHandsWebGlTimeout);
    // A page that does not define the function counts as having WebGL.
    auto asking = controller->evaluateJavascriptForResult(
        QStringLiteral("typeof handsHaveWebGL === 'function' ? handsHaveWebGL() : true"));
    if (!(co_await std::move(asking)).toBool()) {
        page->noWebGl = true;
        co_return;
    }
    // The bytes travel as base64 because the model is handed to the page as a string argument. A
    // reader that throws ends the opening, and startHands passes the failure on.
    const QString model = QString::fromLatin1(handsSettings_.readModel().toBase64());
    auto sending = callWebViewFunction(controller, QStringLiteral("loadHandModel"), {model});
    co_await std::move(sending);
    auto waitingLoaded = waitForPageSignal(loaded, handsSettings_.loadedTimeout);
    if (!co_await std::move(waitingLoaded)) throw VideoExportException(kHandsModelTimeout);

    // The page measures the strip its pictures need on frames across the
    // piece: it gets the notes of those frames (a short score's, all).
    std::vector<double> sampleTimes;
    QStringList samples;
    const double length = sim_.durationSeconds();
    for (int k = 0; k < kBandSamples; ++k) {
        // Dividing by one less than the count puts samples on both ends: a piece of 11 s is
        // sampled at 0, 1, 2 and so on up to 11 s.
        sampleTimes.push_back(length * k / (kBandSamples - 1));
        samples << QString::number(sampleTimes.back(), 'f', 3);
    }
    const bool whole = events_.size() <= kMaxHandsEntries;
    const KbLayout layout = sim_.state().layout;
    // Entry i holds the arguments of names[i] below, so the two lists and the loop's bound must
    // change together. The calls are awaited one by one, which keeps them in this order on the
    // page.
    const QVariantList steps[] = {
        {},
        {layout.lowMidi, layout.octaves, size_.height(), keyboardH_},
        {semitoneOffset_},
        {QVariant(whole ? handsTimelineEntries(events_)
                        : handsTimelineEntriesAt(handsEvents(), sampleTimes))},
    };
    const char* names[] = {"initRenderer", "setKeyboardLayout", "setTranspose", "loadTimeline"};
    for (int i = 0; i < 4; ++i) {
        auto calling = callWebViewFunction(controller, QString::fromLatin1(names[i]), steps[i]);
        co_await std::move(calling);
    }
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // The page holds the whole score, so the endless range keeps renderHands from sending it a
    // window. For a longer score the range stays unset: the page has just the sampled notes, and
    // its first request must bring a window along.
    if (whole) page->served.emplace(-kInf, kInf);
    auto fitting = controller->evaluateJavascriptForResult(
        QStringLiteral("typeof fitExportBand === 'function' ? fitExportBand([%1]) : 0")
            .arg(samples.join(QLatin1Char(','))));
    // The height is used for the log alone. A 0, also given when the page lacks the function, is
    // reported as the full frame height.
    const QVariant band = co_await std::move(fitting);
    log::write(QStringLiteral("HandsExport"),
               QStringLiteral("pictures cover the bottom %1 of %2 rows")
                   .arg(band.toInt() > 0 ? band.toInt() : size_.height())
                   .arg(size_.height()));
}

// Asks one page for the pictures at the given times, first sending it other notes if those it has
// do not span them all. Up to the first co_await it runs within the caller, so the page's range
// and the order of its calls are settled before askHandsAhead starts the next request.
Task<PianoRollFrameSource::HandsPictures> PianoRollFrameSource::renderHands(
    std::shared_ptr<HandsPage> page, std::vector<double> times, std::optional<double> before) {
    WebViewControllerPtr controller = page->view->controller();
    // Sent before the request it serves and before any later one: both
    // calls start here, in order, and are awaited after.
    std::optional<Task<>> sending;
    if (!times.empty() && (!page->served || times.front() < page->served->first ||
                           times.back() > page->served->second)) {
        HandsWindow window = handsTimelineWindow(handsEvents(), times.front());
        // Noted before the sending is awaited, since another request to this page may start
        // meanwhile and must judge by the new range.
        page->served.emplace(window.from, window.to);
        sending.emplace(callWebViewFunction(controller, QStringLiteral("loadTimeline"),
                                            QVariantList{QVariant(std::move(window.entries))}));
    }
    // The page can tell the frame before from its notes only where they
    // cover that frame's time.
    if (before && (!page->served || *before < page->served->first)) before.reset();
    ++handsRoundTrips_;
    QStringList list;
    for (double t : times) list << QString::number(t, 'f', 6);
    auto asking = controller->evaluateJavascriptForResult(
        QStringLiteral("renderFramesAt([%1], %2)")
            .arg(list.join(QLatin1Char(',')),
                 before ? QString::number(*before, 'f', 6) : QStringLiteral("null")));
    if (sending) co_await std::move(*sending);
    const QVariant answer = co_await std::move(asking);
    const QStringList urls = answer.toStringList();
    // PNG decoding is the heaviest part left on this side: off the UI thread.
    auto decoding = inBackground([urls, count = times.size()] {
        HandsPictures pictures;
        // Sized by what was asked, not by what came back: a short answer leaves null images at the
        // end instead of shifting or dropping frames.
        pictures.images.resize(count);
        pictures.same.resize(count, false);
        for (size_t i = 0; i < count && i < size_t(urls.size()); ++i) {
            const QString& text = urls[qsizetype(i)];
            if (text == QLatin1String("same")) {
                pictures.same[i] = true;
                continue;
            }
            // Whatever is neither "same" nor a PNG data URL leaves a null image, and that frame
            // goes without hands.
            if (!text.startsWith(kPngPrefix)) continue;
            pictures.images[i] = QImage::fromData(
                QByteArray::fromBase64(QStringView(text).mid(kPngPrefix.size()).toLatin1()), "PNG");
        }
        return pictures;
    });
    co_return co_await std::move(decoding);
}

// Keeps up to four batches in the queue (two pages, two batches for each), which is 24 frames at
// six a batch. Every batch starts where the one before ends.
void PianoRollFrameSource::askHandsAhead(double seconds) {
    constexpr double step = 1.0 / kVideoFps;
    // A jump away from the frames asked for makes them useless.
    if (!handsAhead_.empty()) {
        const HandsBatch& next = handsAhead_.front();
        // The front batch stands at its first time plus the frames already taken: with two taken,
        // the third frame's time must be asked for next. The tolerance absorbs the rounding of the
        // summed steps.
        if (std::abs(next.first + next.taken * step - seconds) > 1e-6) handsAhead_.clear();
    }
    // Only a batch right behind another may repeat that one's last picture.
    bool follows = !handsAhead_.empty();
    if (handsAhead_.empty()) nextHandsTime_ = seconds;
    const double end = sim_.durationSeconds() + step;
    while (handsAhead_.size() < kHandsBatchesAhead * handsPages_.size()) {
        // An empty queue gets a batch even past the end, so takeHands finds one for whatever time
        // is drawn.
        if (!handsAhead_.empty() && nextHandsTime_ > end) break;
        std::vector<double> times;
        for (int k = 0; k < kHandsBatch; ++k) times.push_back(nextHandsTime_ + k * step);
        HandsBatch batch;
        batch.first = nextHandsTime_;
        batch.last = times.back();
        batch.count = kHandsBatch;
        // The counter runs on between calls, so neighbouring batches go to different pages and can
        // be drawn at the same time.
        const auto& page = handsPages_[nextHandsPage_++ % handsPages_.size()];
        std::optional<double> before;
        if (follows)
            before = handsAhead_.back().last;
        else if (lastHandsTime_ && std::abs(*lastHandsTime_ + step - nextHandsTime_) < 1e-6)
            before = lastHandsTime_;
        batch.rendering.emplace(renderHands(page, std::move(times), before));
        handsAhead_.push_back(std::move(batch));
        nextHandsTime_ += kHandsBatch * step;
        follows = true;
    }
}

// Gives the next frame's picture, or a null image when there is none. The batch is awaited at its
// first frame; its other frames come from the stored pictures.
Task<QImage> PianoRollFrameSource::takeHands() {
    if (handsAhead_.empty()) co_return QImage();
    if (handsAhead_.front().rendering) {
        // Moved out of the queue before the wait, because the queue may change while this is
        // suspended. For the same reason it is checked again afterwards, and the reference to the
        // front is taken only then.
        Task<HandsPictures> rendering = std::move(*handsAhead_.front().rendering);
        handsAhead_.front().rendering.reset();
        HandsPictures pictures = co_await std::move(rendering);
        if (handsAhead_.empty()) co_return QImage();
        handsAhead_.front().pictures = std::move(pictures);
    }
    HandsBatch& batch = handsAhead_.front();
    const int index = batch.taken++;
    const HandsPictures& got = batch.pictures;
    QImage image;
    if (index < int(got.same.size()) && got.same[size_t(index)]) {
        // The page saw the scene of the frame before: its picture again.
        image = lastHands_;
        ++handsRepeated_;
    } else if (index < int(got.images.size())) {
        image = got.images[size_t(index)];
    }
    // A missing picture is remembered as well, so a "same" right after it repeats the gap and not
    // some older picture.
    lastHands_ = image;
    // The batch's last frame takes the stored time, the very value sent to the page; working it
    // out again could differ in the last digits.
    lastHandsTime_ =
        index + 1 == batch.count ? batch.last : batch.first + index / double(kVideoFps);
    // Must stay behind the last use of batch and got, which refer into the entry removed here.
    if (batch.taken >= batch.count) handsAhead_.pop_front();
    co_return image;
}

// Awaits the open requests and empties the queue. A failed one is logged and the loop goes on, so
// the rest are still waited for; batches whose pictures have arrived are just dropped.
Task<> PianoRollFrameSource::drainHands() {
    // The page must not go while it still answers a request.
    while (!handsAhead_.empty()) {
        if (handsAhead_.front().rendering) {
            Task<HandsPictures> rendering = std::move(*handsAhead_.front().rendering);
            handsAhead_.front().rendering.reset();
            try {
                co_await std::move(rendering);
            } catch (const std::exception& e) {
                log::write(QStringLiteral("HandsExport"),
                           QStringLiteral("a picture asked for ahead failed: ") + errorText(e));
            }
        }
        handsAhead_.pop_front();
    }
}

// The returned pointer shows this frame until the next frameAt or dispose.
Task<const QImage*> PianoRollFrameSource::frameAt(double seconds) {
    QImage frame = reusedFrame(frames_, size_, QImage::Format_RGB32);
    auto drawing = drawFrame(seconds, frame);
    co_await std::move(drawing);
    // The pool gets a shallow copy while last_ shares the same pixels, so the pool cannot hand
    // this buffer out again before last_ and other holders have let go.
    frames_.recycle(frame);
    last_ = std::move(frame);
    co_return &*last_;
}

Task<> PianoRollFrameSource::drawFrame(double seconds, QImage& target) {
    sim_.stepTo(seconds);
    // The hands page renders the coming pictures while the roll is painted here.
    const bool hands = showHands_ && !handsPages_.empty();
    // Asked before painting starts, so that the pages work during it.
    if (hands) askHandsAhead(seconds);
    target.fill(Qt::black);
    {
        // The block ends this painter before the wait and before the second one below: an image
        // can have one active painter at a time.
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        PianoRollPainter painter;
        painter.state = &sim_.state();
        painter.accent = QColor::fromRgba(kVideoRollAccent);
        painter.layout = sim_.state().layout;
        const int offset = semitoneOffset_;
        const double bpm = bpm_;
        painter.semitoneOffset = [offset] { return offset; };
        painter.bpm = [bpm] { return bpm; };
        painter.showKeyboard = true;
        painter.keyboardHeight = keyboardH_;
        painter.paint(p, QSizeF(size_));
    }
    if (hands) {
        auto taking = takeHands();
        const QImage handsImage = co_await std::move(taking);
        // Without a picture the roll stays as painted and the frame is not counted.
        if (!handsImage.isNull()) {
            // A picture of the bottom strip only lies on the strip's rows.
            const double scale = double(size_.width()) / handsImage.width();
            // The picture is stretched to the frame's width and set on its bottom edge. On a 1920
            // by 1080 frame, one of 960 by 200 gets scale 2 and covers the lowest 400 rows, from
            // 680 down.
            const double height = std::min(double(size_.height()), handsImage.height() * scale);
            QPainter p(&target);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(0, size_.height() - height, size_.width(), height), handsImage);
            ++handsFrames_;
        }
    }
}

Task<> PianoRollFrameSource::dispose() {
    // Comes first, because the pages dropped below may still be answering.
    auto draining = drainHands();
    co_await std::move(draining);
    last_.reset();
    frames_.clear();
    lastHands_ = QImage();
    lastHandsTime_.reset();
    sim_.state().notes.clear();
    sim_.reset();
    for (const auto& page : handsPages_)
        if (page->unregister) page->unregister();
    handsPages_.clear();
    co_return;
}

}  // namespace md
