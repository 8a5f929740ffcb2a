// Frames of the falling-notes roll, drawn by the viewer's painter over a
// simulation stepped one frame at a time; with hands, the 3D hands page
// runs in hidden web views and its canvas is laid over every frame. A long
// score reaches each page a window of notes at a time, as in the viewer. The
// hands pictures are asked for ahead of need, several frames a round trip,
// from two pages in turn, and decoded on a worker, so the pages draw while
// the roll is painted.
#pragma once
#include <QByteArray>
#include <QImage>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "features/library/video_export/frame_source.h"
#include "features/library/video_export/reuse_pool.h"
#include "features/library/video_export/roll_frame_simulation.h"
#include "features/score_viewer/bridge/js_bridge.h"

namespace md {

class HiddenWebView;

struct HandsSourceSettings {
    QString pageAsset = QStringLiteral("assets/three_hands/index.html");
    std::chrono::milliseconds readyTimeout{45000};
    std::chrono::milliseconds loadedTimeout{45000};
    // The hand model's bytes (the shipped asset by default); throws when missing.
    std::function<QByteArray()> readModel;
};

class PianoRollFrameSource : public FrameSource {
public:
    PianoRollFrameSource(std::vector<NoteEvent> events, int semitoneOffset, bool showHands,
                         double bpm, HandsSourceSettings hands = {});
    ~PianoRollFrameSource() override;

    Task<> prepare(QSizeF frameSize) override;
    double durationSeconds() const override { return sim_.durationSeconds(); }
    Task<const QImage*> frameAt(double seconds) override;
    Task<> dispose() override;

    // Draws the frame at `seconds` into `target`, an image of the prepared
    // size (a part of a larger frame, say), as frameAt would show it.
    Task<> drawFrame(double seconds, QImage& target);

    // Frames kept for reuse: the few on their way to the encoder, the last
    // one returned and a spare.
    static constexpr size_t kKeptFrames = 6;

    const RollFrameSimulation& simulation() const { return sim_; }
    // Frames that carried the hands picture.
    int handsFrames() const { return handsFrames_; }
    // Hands asked for, on a page without WebGL: the frames have none.
    bool handsDropped() const { return handsDropped_; }
    // Requests made of the hands page for pictures.
    int handsRoundTrips() const { return handsRoundTrips_; }
    // Frames whose hands picture repeated the one before, not drawn again.
    int handsRepeated() const { return handsRepeated_; }

    // Hands pages drawing side by side (each in a process of its own), hands
    // frames per request, and requests kept ahead of the frame drawn per page.
    static constexpr int kHandsPages = 2;
    static constexpr int kHandsBatch = 6;
    static constexpr size_t kHandsBatchesAhead = 2;
    // Frames the hands page measures its strip on.
    static constexpr int kBandSamples = 12;

private:
    // A batch's pictures; a frame the page found unchanged from the one
    // before it has none and repeats that one's.
    struct HandsPictures {
        std::vector<QImage> images;
        std::vector<bool> same;
    };
    struct HandsBatch {
        double first = 0;  // time of its first frame
        double last = 0;   // and of its last, as the page was sent them
        int count = 0;
        int taken = 0;
        std::optional<Task<HandsPictures>> rendering;  // until awaited
        HandsPictures pictures;
    };

    struct HandsPage {
        std::unique_ptr<HiddenWebView> view;
        UnregisterJsHandlers unregister;
        // The times the notes it was last sent serve; none: send before drawing.
        std::optional<std::pair<double, double>> served;
        bool noWebGl = false;
    };

    Task<> startHands();
    Task<> openHandsPage(std::shared_ptr<HandsPage> page);
    void askHandsAhead(double seconds);
    // `before`: the time of the frame asked for just ahead of these (by
    // any page), which the first may repeat.
    Task<HandsPictures> renderHands(std::shared_ptr<HandsPage> page, std::vector<double> times,
                                    std::optional<double> before);
    Task<QImage> takeHands();
    Task<> drainHands();

    std::vector<NoteEvent> events_;
    // The hands page's notes come from these, in onset order: the events
    // themselves, or a sorted copy when they are not in that order.
    std::vector<NoteEvent> sortedEvents_;
    const std::vector<NoteEvent>& handsEvents() const {
        return sortedEvents_.empty() ? events_ : sortedEvents_;
    }
    int semitoneOffset_;
    bool showHands_;
    double bpm_;
    HandsSourceSettings handsSettings_;
    RollFrameSimulation sim_;
    QSize size_;
    double keyboardH_ = 100;
    std::vector<std::shared_ptr<HandsPage>> handsPages_;
    size_t nextHandsPage_ = 0;
    std::optional<QImage> last_;
    ReusePool<QImage> frames_;
    int handsFrames_ = 0;
    int handsRoundTrips_ = 0;
    int handsRepeated_ = 0;
    // The hands picture last laid over a frame, and that frame's time.
    QImage lastHands_;
    std::optional<double> lastHandsTime_;
    bool handsDropped_ = false;
    std::deque<HandsBatch> handsAhead_;
    double nextHandsTime_ = 0;
};

}  // namespace md
