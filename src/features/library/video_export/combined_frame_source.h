// The sheet strip (35 % of the height) above the piano roll, in one frame.
#pragma once
#include <memory>
#include <optional>

#include "features/library/video_export/piano_roll_frame_source.h"
#include "features/library/video_export/sheet_frame_source.h"

namespace md {

// Where a combined frame's time goes (nanoseconds, summed over frames). The
// two preparations run side by side: the sheet's is timed until it is
// ready, the roll's until both are.
struct CombinedStageTimes {
    qint64 sheetPrepare = 0, rollPrepare = 0, sheet = 0, roll = 0, compose = 0;
};

class CombinedFrameSource : public FrameSource {
public:
    CombinedFrameSource(QString musicXml, std::vector<NoteEvent> events, int semitoneOffset,
                        double bpm, bool showHands, SheetSourceSettings sheet = {},
                        HandsSourceSettings hands = {});

    Task<> prepare(QSizeF frameSize) override;
    double durationSeconds() const override;
    Task<const QImage*> frameAt(double seconds) override;
    Task<> dispose() override;

    int sheetHeight() const { return sheetHeight_; }
    const CombinedStageTimes& stageTimes() const { return times_; }
    SheetFrameSource& sheet() { return *sheet_; }
    PianoRollFrameSource& roll() { return *roll_; }

    // H x 0.35, rounded.
    static int sheetHeightFor(int frameHeight);

private:
    std::unique_ptr<SheetFrameSource> sheet_;
    std::unique_ptr<PianoRollFrameSource> roll_;
    QSize size_;
    int sheetHeight_ = 0;
    std::optional<QImage> last_;
    ReusePool<QImage> frames_;
    CombinedStageTimes times_;
};

}  // namespace md
