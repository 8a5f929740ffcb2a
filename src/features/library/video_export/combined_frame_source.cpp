#include "features/library/video_export/combined_frame_source.h"

#include <QElapsedTimer>
#include <QPainter>
#include <cmath>
#include <cstring>

namespace md {

CombinedFrameSource::CombinedFrameSource(QString musicXml, std::vector<NoteEvent> events,
                                         int semitoneOffset, double bpm, bool showHands,
                                         SheetSourceSettings sheet, HandsSourceSettings hands)
    : sheet_(std::make_unique<SheetFrameSource>(std::move(musicXml), events, semitoneOffset,
                                                std::move(sheet)))
    , roll_(std::make_unique<PianoRollFrameSource>(std::move(events), semitoneOffset, showHands,
                                                   bpm, std::move(hands)))
    , frames_(PianoRollFrameSource::kKeptFrames) {}

int CombinedFrameSource::sheetHeightFor(int frameHeight) {
    return int(std::lround(frameHeight * 0.35));
}

Task<> CombinedFrameSource::prepare(QSizeF frameSize) {
    size_ = frameSize.toSize();
    sheetHeight_ = sheetHeightFor(size_.height());
    // The score page and the hands pages load in processes of their own:
    // side by side, the wait is that of the slower one.
    QElapsedTimer clock;
    clock.start();
    auto sheet = sheet_->prepare(QSizeF(size_.width(), sheetHeight_));
    auto roll = roll_->prepare(QSizeF(size_.width(), size_.height() - sheetHeight_));
    std::exception_ptr failure;
    try {
        co_await std::move(sheet);
    } catch (...) {
        failure = std::current_exception();
    }
    times_.sheetPrepare += clock.nsecsElapsed();
    // The roll's preparation is always awaited: it must not be left running.
    try {
        co_await std::move(roll);
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    times_.rollPrepare += clock.nsecsElapsed();
    if (failure) std::rethrow_exception(failure);
}

double CombinedFrameSource::durationSeconds() const {
    return std::max(sheet_->durationSeconds(), roll_->durationSeconds());
}

namespace {

// The sheet picture into rows 0..h-1 of the frame: a row copy when it is of
// the strip's size and format (what drawing it unscaled gives), else drawn.
void drawStrip(QImage& frame, const QImage* top, int height) {
    const int w = frame.width();
    if (!top || top->isNull()) {
        QPainter p(&frame);
        p.fillRect(QRect(0, 0, w, height), Qt::black);
        return;
    }
    if (top->size() == QSize(w, height) && top->format() == frame.format()) {
        const size_t rowBytes = size_t(frame.bytesPerLine());
        for (int y = 0; y < height; ++y) memcpy(frame.scanLine(y), top->constScanLine(y), rowBytes);
        return;
    }
    QPainter p(&frame);
    p.fillRect(QRect(0, 0, w, height), Qt::black);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, w, height), *top);
}

}  // namespace

Task<const QImage*> CombinedFrameSource::frameAt(double seconds) {
    QElapsedTimer clock;
    clock.start();
    auto sheetFrame = sheet_->frameAt(seconds);
    const QImage* top = co_await std::move(sheetFrame);
    times_.sheet += clock.nsecsElapsed();
    clock.restart();
    QImage frame = reusedFrame(frames_, size_, QImage::Format_RGB32);
    drawStrip(frame, top, sheetHeight_);
    times_.compose += clock.nsecsElapsed();
    clock.restart();
    {
        // The roll draws straight into the frame's lower rows.
        const int rollHeight = size_.height() - sheetHeight_;
        QImage rows(frame.scanLine(sheetHeight_), size_.width(), rollHeight, frame.bytesPerLine(),
                    frame.format());
        auto drawing = roll_->drawFrame(seconds, rows);
        co_await std::move(drawing);
    }
    times_.roll += clock.nsecsElapsed();
    frames_.recycle(frame);
    last_ = std::move(frame);
    co_return &*last_;
}

Task<> CombinedFrameSource::dispose() {
    last_.reset();
    frames_.clear();
    auto sheet = sheet_->dispose();
    co_await std::move(sheet);
    auto roll = roll_->dispose();
    co_await std::move(roll);
}

}  // namespace md
