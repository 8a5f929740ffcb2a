#include "features/library/video_export/combined_frame_source.h"

#include <QElapsedTimer>
#include <QPainter>
#include <cmath>

namespace md {

CombinedFrameSource::CombinedFrameSource(QString musicXml, std::vector<NoteEvent> events,
                                         int semitoneOffset, double bpm, bool showHands,
                                         SheetSourceSettings sheet, HandsSourceSettings hands)
    : sheet_(std::make_unique<SheetFrameSource>(std::move(musicXml), events, std::move(sheet)))
    , roll_(std::make_unique<PianoRollFrameSource>(std::move(events), semitoneOffset, showHands,
                                                   bpm, std::move(hands))) {}

int CombinedFrameSource::sheetHeightFor(int frameHeight) {
    return int(std::lround(frameHeight * 0.35));
}

Task<> CombinedFrameSource::prepare(QSizeF frameSize) {
    size_ = frameSize.toSize();
    sheetHeight_ = sheetHeightFor(size_.height());
    QElapsedTimer clock;
    clock.start();
    auto sheet = sheet_->prepare(QSizeF(size_.width(), sheetHeight_));
    co_await std::move(sheet);
    times_.sheetPrepare += clock.nsecsElapsed();
    clock.restart();
    auto roll = roll_->prepare(QSizeF(size_.width(), size_.height() - sheetHeight_));
    co_await std::move(roll);
    times_.rollPrepare += clock.nsecsElapsed();
}

double CombinedFrameSource::durationSeconds() const {
    return std::max(sheet_->durationSeconds(), roll_->durationSeconds());
}

Task<const QImage*> CombinedFrameSource::frameAt(double seconds) {
    QElapsedTimer clock;
    clock.start();
    auto sheetFrame = sheet_->frameAt(seconds);
    const QImage* top = co_await std::move(sheetFrame);
    times_.sheet += clock.nsecsElapsed();
    clock.restart();
    auto rollFrame = roll_->frameAt(seconds);
    const QImage* bottom = co_await std::move(rollFrame);
    times_.roll += clock.nsecsElapsed();
    clock.restart();
    QImage frame(size_, QImage::Format_RGB32);
    frame.fill(Qt::black);
    {
        QPainter p(&frame);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (top) p.drawImage(QRectF(0, 0, size_.width(), sheetHeight_), *top);
        if (bottom)
            p.drawImage(QRectF(0, sheetHeight_, size_.width(), size_.height() - sheetHeight_),
                        *bottom);
    }
    last_ = std::move(frame);
    times_.compose += clock.nsecsElapsed();
    co_return &*last_;
}

Task<> CombinedFrameSource::dispose() {
    last_.reset();
    auto sheet = sheet_->dispose();
    co_await std::move(sheet);
    auto roll = roll_->dispose();
    co_await std::move(roll);
}

}  // namespace md
