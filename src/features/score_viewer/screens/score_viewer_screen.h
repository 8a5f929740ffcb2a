// The "/score" screen: the current score on its engraved page, as a piano
// roll or both, with the keyboard, the playback panel (or its floating
// indicator) and the bars of the portrait or landscape layout. Loads the
// current score into the page and into playback, keeps the page's
// transposition and cursor in step once the score is drawn, and plays or
// pauses on the space key.
#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "features/omr/providers/omr_notifier.h"
#include "features/score_viewer/providers/score_viewer_state.h"
#include "features/score_viewer/widgets/roll_slot.h"
#include "features/score_viewer/widgets/viewer_controls_deps.h"

class QLabel;
class QStackedWidget;

namespace md {

class FloatingPlayerIndicator;
class LandscapeTopBar;
class PlaybackPanel;
class PortraitAppBar;
class ScoreArea;

struct ScoreViewerScreenDeps {
    ViewerControlsDeps controls;
    // The engraved page (the real web view unless a test hands another).
    std::function<QWidget*(QWidget* parent)> makePage;
    RollFactory makeRoll;
    std::function<void()> logOpened;
    std::function<void(const QWidget*)> back;
    // Run once the closed screen and its page are gone: a session of many
    // scores otherwise keeps what they freed inside the allocator.
    std::function<void()> releaseMemory;

    static ScoreViewerScreenDeps defaults();
};

class ScoreViewerScreen : public QWidget {
    Q_OBJECT
public:
    explicit ScoreViewerScreen(QWidget* parent = nullptr);
    explicit ScoreViewerScreen(ScoreViewerScreenDeps deps, QWidget* parent = nullptr);
    ~ScoreViewerScreen() override;

    enum class Body { loading, error, empty, score };
    Body body() const { return body_; }
    bool isLandscapeLayout() const { return lastOrientation_.value_or(false); }
    PortraitAppBar* portraitBar() const { return portraitBar_; }
    LandscapeTopBar* landscapeBar() const { return landscapeBar_; }
    ScoreArea* scoreArea() const { return area_; }
    PlaybackPanel* panel() const { return panel_; }
    FloatingPlayerIndicator* indicator() const { return indicator_; }
    QLabel* messageLabel() const;

    void changeMode(ViewMode mode);
    void pickInstrument();

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void ensureScoreBody();
    void placeIndicator();
    void onViewerChanged();
    void onScoresChanged();
    void onWebViewReady();
    void onScoreDrawn();
    void giveTranspositionToPage();
    bool handleKey(QKeyEvent* event);
    // The view state holds a page that is not this screen's.
    bool anotherPageAttached() const;

    ScoreViewerScreenDeps deps_;
    OmrNotifier& scores_;
    ScoreViewerNotifier& viewer_;
    PlaybackNotifier& playback_;

    std::optional<bool> lastOrientation_;
    bool wasReady_ = false;
    bool wasScoreLoaded_ = false;
    OmrState previousScores_;
    Body body_ = Body::empty;

    PortraitAppBar* portraitBar_ = nullptr;
    LandscapeTopBar* landscapeBar_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* error_ = nullptr;
    QLabel* errorText_ = nullptr;
    QLabel* empty_ = nullptr;
    QWidget* scoreBody_ = nullptr;
    ScoreArea* area_ = nullptr;
    PlaybackPanel* panel_ = nullptr;
    FloatingPlayerIndicator* indicator_ = nullptr;
};

// The shell's scoreViewer view.
QWidget* makeScoreViewerScreen(QWidget* parent);

}  // namespace md
