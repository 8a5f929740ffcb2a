/*
 * Joins playback and the score viewer in both directions. ViewerSink carries playback's calls to
 * the viewer, and the callbacks stored in the score page's services carry the page's commands and
 * questions back. Both sides look up the shared instances at call time, so neither holds a pointer
 * to the other.
 */
#include "app/playback_viewer_link.h"

#include <QApplication>

#include "core/async.h"
#include "features/playback/playback_notifier.h"
#include "features/playback/playback_view_sink.h"
#include "features/score_viewer/providers/score_page_services.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "shared/widgets/snack_bar.h"

namespace md {
namespace {
class ViewerSink : public PlaybackViewSink {
public:
    PlaybackViewMode viewMode() const override {
        switch (viewer().state().viewMode) {
            case ViewMode::score: return PlaybackViewMode::score;
            case ViewMode::roll: return PlaybackViewMode::roll;
            // Combined leaves the switch for the final return, which also covers a value outside
            // the enum. With no default label, the compiler can warn when a view mode is added.
            case ViewMode::combined: break;
        }
        return PlaybackViewMode::combined;
    }
    QString scoreTitle() const override { return viewer().state().scoreTitle; }
    // Playback does not wait for the viewer to draw; a std::exception from the task is logged
    // under "ScoreViewer".
    void setCursor(int measure, int step) override {
        fireAndForget(viewer().setCursor(measure, step), "ScoreViewer");
    }
    void highlightKey(int midi, bool on) override {
        fireAndForget(viewer().highlightKey(midi, on), "ScoreViewer");
    }
    void resetViewSilent() override { viewer().resetViewSilent(); }
    void setTranspose(int semitones) override {
        fireAndForget(viewer().setTranspose(semitones), "ScoreViewer");
    }
    void tellUser(const QString& message) override {
        // With no active window, as when the user is in another program, the message is dropped.
        if (QWidget* window = QApplication::activeWindow())
            SnackBar::show(window, message, SnackTone::error, 8000);
    }

private:
    static ScoreViewerNotifier& viewer() { return ScoreViewerNotifier::instance(); }
};
}  // namespace

void linkPlaybackAndViewer() {
    // Playback is given a bare pointer, so the sink is static and stays valid after this function
    // returns.
    static ViewerSink sink;
    auto& playback = PlaybackNotifier::instance();
    playback.setViewSink(&sink);

    ScorePageServices services = ScorePageServices::defaults();
    services.isPlaying = [] { return PlaybackNotifier::instance().state().isPlaying; };
    services.play = [] { PlaybackNotifier::instance().play(); };
    services.pause = [] { PlaybackNotifier::instance().pause(); };
    services.skipToMeasure = [](int m) { PlaybackNotifier::instance().skipToMeasure(m); };
    services.loadPlayback = [](QString xml, std::optional<QString> id) {
        fireAndForget(PlaybackNotifier::instance().loadScore(std::move(xml), std::move(id)), "Playback");
    };
    services.transposition = [] { return PlaybackNotifier::instance().state().semitoneOffset; };
    ScorePageServices::setDefaults(std::move(services));
}
}  // namespace md
