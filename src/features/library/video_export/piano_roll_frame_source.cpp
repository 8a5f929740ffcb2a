#include "features/library/video_export/piano_roll_frame_source.h"

#include <QPainter>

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

constexpr char kCanvasScript[] = "document.getElementById(\"c\").toDataURL(\"image/png\")";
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
    if (!handsSettings_.readModel)
        handsSettings_.readModel = [] { return loadAssetBytes(kHandModelAsset); };
}

PianoRollFrameSource::~PianoRollFrameSource() {
    if (unregister_) unregister_();
}

Task<> PianoRollFrameSource::prepare(QSizeF frameSize) {
    size_ = frameSize.toSize();
    keyboardH_ = RollFrameSimulation::keyboardHeightFor(frameSize);
    sim_.prepare(events_, frameSize, keyboardH_);
    if (showHands_) {
        auto starting = startHands();
        co_await std::move(starting);
    }
}

Task<> PianoRollFrameSource::startHands() {
    auto ready = std::make_shared<PageSignal>();
    auto loaded = std::make_shared<PageSignal>();
    hands_ = std::make_unique<HiddenWebView>(size_, QColor(Qt::transparent),
                                             QStringLiteral("HandsExport"));
    WebViewControllerPtr controller = hands_->controller();
    std::weak_ptr<WebViewController> weak = controller;
    JsHandlerTable handlers;
    handlers.emplace_back(
        QStringLiteral("onHandsReady"), syncJsHandler([ready, weak](const QVariantList&) {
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
    unregister_ = registerJsHandlers(controller, handlers);
    hands_->open(handsSettings_.pageAsset);

    auto waitingReady = waitForPageSignal(ready, handsSettings_.readyTimeout);
    if (!co_await std::move(waitingReady)) throw VideoExportException(kHandsWebGlTimeout);
    const QString model = QString::fromLatin1(handsSettings_.readModel().toBase64());
    auto sending = callWebViewFunction(controller, QStringLiteral("loadHandModel"), {model});
    co_await std::move(sending);
    auto waitingLoaded = waitForPageSignal(loaded, handsSettings_.loadedTimeout);
    if (!co_await std::move(waitingLoaded)) throw VideoExportException(kHandsModelTimeout);

    const KbLayout layout = sim_.state().layout;
    const QVariantList steps[] = {
        {},
        {layout.lowMidi, layout.octaves, size_.height(), keyboardH_},
        {semitoneOffset_},
        {QVariant(handsTimelineEntries(events_))},
    };
    const char* names[] = {"initRenderer", "setKeyboardLayout", "setTranspose", "loadTimeline"};
    for (int i = 0; i < 4; ++i) {
        auto calling = callWebViewFunction(controller, QString::fromLatin1(names[i]), steps[i]);
        co_await std::move(calling);
    }
}

Task<QImage> PianoRollFrameSource::readHands(double seconds) {
    WebViewControllerPtr controller = hands_->controller();
    auto rendering = callWebViewFunction(controller, QStringLiteral("renderFrameAt"), {seconds});
    co_await std::move(rendering);
    auto reading = controller->evaluateJavascriptForResult(QString::fromLatin1(kCanvasScript));
    const QVariant answer = co_await std::move(reading);
    const QString text = answer.toString();
    if (answer.typeId() != QMetaType::QString || !text.startsWith(kPngPrefix)) co_return QImage();
    co_return QImage::fromData(QByteArray::fromBase64(text.mid(kPngPrefix.size()).toLatin1()),
                               "PNG");
}

Task<const QImage*> PianoRollFrameSource::frameAt(double seconds) {
    QImage frame = reusedFrame(frames_, size_, QImage::Format_RGB32);
    auto drawing = drawFrame(seconds, frame);
    co_await std::move(drawing);
    frames_.recycle(frame);
    last_ = std::move(frame);
    co_return &*last_;
}

Task<> PianoRollFrameSource::drawFrame(double seconds, QImage& target) {
    sim_.stepTo(seconds);
    // The hands page renders its picture while the roll is painted here.
    std::optional<Task<QImage>> hands;
    if (showHands_ && hands_) hands.emplace(readHands(seconds));
    target.fill(Qt::black);
    {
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
        Task<QImage> reading = std::move(*hands);
        hands.reset();
        const QImage handsImage = co_await std::move(reading);
        if (!handsImage.isNull()) {
            QPainter p(&target);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(QPointF(0, 0), QSizeF(size_)), handsImage);
            ++handsFrames_;
        }
    }
}

Task<> PianoRollFrameSource::dispose() {
    last_.reset();
    frames_.clear();
    sim_.state().notes.clear();
    sim_.reset();
    if (unregister_) {
        unregister_();
        unregister_ = {};
    }
    hands_.reset();
    co_return;
}

}  // namespace md
