// The "/training" screen: practises the current score section by section.
// Unfolds the score through playback, shows the setup card for a piece never
// practised, runs a TrainingSessionController made and disposed with the
// screen, and shows the score page, the roll, the hands, the keyboard and
// the bars, then the completion view. Owns no session logic: controls call
// the controller, everything drawn comes from its state.
#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/async.h"
#include "features/practice/data/academy_links.h"
#include "features/practice/data/leaderboard_participant.h"
#include "features/practice/providers/training_session_controller.h"
#include "features/score_viewer/widgets/hands_layer.h"
#include "features/score_viewer/widgets/roll_slot.h"

class QLabel;
class QPushButton;

namespace md {

class OmrNotifier;
class PlaybackNotifier;
class ScoreViewerNotifier;
class TrainingStore;
class VoiceEngine;
class MidiInput;
class TrainingKeyboard;
class TopBar;
class SessionHud;
class CompactTopStrip;
class StepPill;
class FeedbackCard;
class ChunkProgressBar;
class SetupView;
class CompleteView;
struct SessionActions;

struct TrainingScreenDeps {
    OmrNotifier* scores = nullptr;
    PlaybackNotifier* playback = nullptr;
    ScoreViewerNotifier* viewer = nullptr;
    TrainingStore* store = nullptr;
    VoiceEngine* voice = nullptr;
    MidiInput* midiInput = nullptr;
    AcademyCurriculumProvider* curriculum = nullptr;
    std::function<TrainingSessionDeps()> sessionDeps;
    // The score records ("id", "title", ...); may throw.
    std::function<QList<QVariantMap>()> allScans;
    std::function<Task<>(QString key, QString musicXml)> cacheCatalogScore;
    std::function<Task<QString>(QString url)> fetchMusicXml;
    std::function<QString()> apiBaseUrl;
    // The engraved page in practice mode (a test hands in a plain widget).
    std::function<QWidget*(QWidget* parent)> makePage;
    RollFactory makeRoll;
    HandsLayerFactory makeHands;
    // Asks the navigator to pop this screen (a pop it may refuse).
    std::function<void(QWidget* screen)> close;
    std::function<QString()> playerName;
    std::function<std::vector<LeaderboardParticipant>(int xp, const QString& name)> leaderboard;
    std::function<void(const QString& text)> copyText;
    int riseDelayMs = 1400;

    static TrainingScreenDeps defaults();
};

class TrainingScreen : public QWidget {
    Q_OBJECT
public:
    explicit TrainingScreen(QWidget* parent = nullptr);
    explicit TrainingScreen(TrainingScreenDeps deps, QWidget* parent = nullptr);
    ~TrainingScreen() override;

    enum class Body { loading, error, complete, session };
    Body body() const { return body_; }
    bool isSetupVisible() const;
    bool isCompactLandscape() const;
    double keyboardStripHeight() const { return keyboardHeight_; }
    bool handsShowing() const;
    // The demonstration's hands are asked for; they show once they can draw.
    bool handsWanted() const;
    bool showHands() const { return showHands_; }
    const std::optional<QString>& errorText() const { return error_; }
    const QString& title() const { return title_; }
    const TrainingSettings& settings() const { return settings_; }
    const std::optional<QString>& pieceId() const { return pieceId_; }
    TrainingSessionController* controller() const { return controller_.get(); }

    TrainingKeyboard* keyboard() const { return keyboard_; }
    TopBar* topBar() const { return topBar_; }
    SessionHud* hud() const { return hud_; }
    CompactTopStrip* compactStrip() const { return compactStrip_; }
    FeedbackCard* feedbackCard() const { return feedback_; }
    SetupView* setupView() const { return setupCard_ ? setupView_ : nullptr; }
    CompleteView* completeView() const { return complete_; }
    QWidget* scorePage() const { return page_; }
    RollSlot* roll() const { return roll_; }
    HandsLayer* handsLayer() const { return hands_; }
    QPushButton* handsToggle() const { return handsToggle_; }
    QLabel* errorLabel() const { return errorLabel_; }

    Task<> _init();
    void _start();
    Task<> _openSettingsSheet();
    Task<> _handleAcademyContinue();
    Task<> _loadNextLesson(AcademyNode node);
    void toggleHands();

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void build();
    void refresh();
    void layoutSession();
    void layoutScoreArea(QRect area, double barHeight);
    void syncHands();
    void showComplete();
    void closeScreen();
    Task<> showSetupCard();
    void closeSetupCard();
    void reportMidiConnection();
    void onViewerChanged();
    bool isAcademy() const;
    QString lessonId() const;
    std::optional<AcademyNode> lessonNode(const QString& id) const;
    SessionActions actions();

    TrainingScreenDeps deps_;
    std::unique_ptr<TrainingSessionController> controller_;
    std::vector<NoteEvent> events_;
    std::optional<QString> pieceId_;
    QString title_ = QStringLiteral("Practice");
    bool loading_ = true;
    std::optional<QString> error_;
    TrainingSettings settings_;
    bool showSetup_ = true;
    bool showHands_ = true;
    Body body_ = Body::loading;
    double keyboardHeight_ = 160;
    bool wasReady_ = false;
    bool wasLoaded_ = false;
    std::optional<bool> lastLandscape_;

    QWidget* spinner_ = nullptr;
    QWidget* errorView_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QWidget* session_ = nullptr;
    QWidget* page_ = nullptr;
    RollSlot* roll_ = nullptr;
    QWidget* divider_ = nullptr;
    QPushButton* handsToggle_ = nullptr;
    HandsLayer* hands_ = nullptr;
    TrainingKeyboard* keyboard_ = nullptr;
    TopBar* topBar_ = nullptr;
    SessionHud* hud_ = nullptr;
    ChunkProgressBar* landscapeBar_ = nullptr;
    CompactTopStrip* compactStrip_ = nullptr;
    StepPill* stepPill_ = nullptr;
    FeedbackCard* feedback_ = nullptr;
    QPointer<QWidget> setupCard_;
    SetupView* setupView_ = nullptr;  // on setupCard_, gone with it
    std::function<void(QVariant)> closeSetupCard_;
    CompleteView* complete_ = nullptr;
};

// Registers the screen for "/training".
void registerTrainingScreen();

enum class RollSessionPhase;
// What the viewer's roll reads of a phase: the session's clock runs from the
// demonstration until the session is complete.
RollSessionPhase rollSessionPhase(TrainingPhase phase);

}  // namespace md
