// Keeps the hands page supplied: keyboard geometry, the window of the note
// timeline around the playhead, transposition, play state and clock, each
// sent only when it changed, and the position every 150 ms. Follows playback unless a timeline
// source is handed in. The page is reached only through a WebViewController, so tests drive this
// with a fake page. UI event loop only.
#pragma once
#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "features/score_viewer/bridge/js_bridge.h"
#include "features/score_viewer/data/hands_timeline.h"

namespace md {

class PlaybackNotifier;

inline const QString kHandsPageAsset = QStringLiteral("assets/three_hands/index.html");
inline const QString kHandModelAsset = QStringLiteral("assets/three_hands/the_hand.glb");

struct HandsOverlayParams {
    bool visible = true;
    int octaves = 4;
    int lowMidi = 36;
    double areaHeight = 0;
    double keyboardHeight = 0;
    // None: follow playback.
    std::optional<HandsTimelineSource> timeline;
};

class HandsOverlayController : public QObject {
    Q_OBJECT
public:
    // `readModel` gives the hand model's bytes and throws when it cannot.
    HandsOverlayController(PlaybackNotifier& playback, std::function<QByteArray()> readModel,
                           HandsOverlayParams params, QObject* parent = nullptr);
    ~HandsOverlayController() override;

    // The page's controller once its web view exists; registers the handlers.
    void attach(WebViewControllerPtr controller);
    void setParams(HandsOverlayParams params);
    const HandsOverlayParams& params() const { return params_; }
    bool isReady() const { return ready_; }
    // One reconcile now (the timer runs one every 150 ms).
    void reconcile();

    static constexpr int kReconcileMs = 150;

private:
    void onHandsReady();
    void callJs(const QString& name, QVariantList args = {});
    void forgetSent();

    PlaybackNotifier& playback_;
    std::function<QByteArray()> readModel_;
    HandsOverlayParams params_;
    WebViewControllerPtr controller_;
    UnregisterJsHandlers unregisterHandlers_;
    QTimer timer_;
    bool ready_ = false;
    long long lastEventCount_ = -1;
    long long lastRevision_ = -1;
    std::optional<bool> lastPlaying_;
    std::optional<int> lastTranspose_;
    // Playback's offset when its timeline was last sent: its events carry
    // that transposition already.
    int loadedOffset_ = 0;
    struct Layout {
        int octaves, lowMidi;
        double areaHeight, keyboardHeight;
        bool operator==(const Layout&) const = default;
    };
    std::optional<Layout> lastLayout_;
    // A source's events, in onset order.
    std::vector<NoteEvent> ownEvents_;
    // The positions the window last sent serves.
    std::optional<std::pair<double, double>> sentSpan_;
};

}  // namespace md
