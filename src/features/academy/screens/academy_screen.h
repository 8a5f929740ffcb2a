// The academy: the curriculum as a winding path of lessons, one part of
// eight sections at a time, with the learner's progress on every node. It
// starts lessons as practice sessions, offers test-outs for locked sections
// and, for an account, a commitment when it opens. Stats sit in a header row
// on narrow windows and in the sidebar on wide ones (720 and more).
#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/async.h"
#include "core/haptics.h"
#include "features/academy/providers/academy_curriculum_notifier.h"
#include "features/academy/providers/academy_progress_notifier.h"
#include "features/omr/data/models/omr_result.h"
#include "features/playback/audio_player.h"
#include "features/practice/data/leaderboard_participant.h"
#include "features/training/data/practice_stats.h"

class QLabel;
class QPushButton;
class QStackedLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace md {

class AcademyNodeItem;
class AcademyPathView;
class DesktopSidebar;
class HeaderStat;
class ModalOverlay;
class PagePill;
class PageArrowButton;
class RestClient;

struct AcademyScreenDeps {
    AcademyCurriculumNotifier* curriculum = nullptr;
    AcademyProgress* progress = nullptr;
    std::function<PracticeStats()> readStats;
    std::function<Task<>(GoalTier)> storeGoalTier;
    std::function<Task<std::vector<LeaderboardParticipant>>()> fetchLeaderboard;
    // The leaderboard page pushed by the "⭐" stat; onBack pops it.
    std::function<QWidget*(std::function<void()> onBack)> makeLeaderboard;
    std::function<QString()> baseUrl;  // the main API
    std::function<Task<QString>(QString url)> fetchMusicXml;
    std::function<Task<>(QString key, QString musicXml)> cacheScore;
    std::function<void(OmrResult)> setCurrentScore;
    std::function<void()> pushTraining;
    std::function<void(bool accent)> click;
    Haptics* haptics = nullptr;
    std::shared_ptr<AudioPlayerFactory> players;
    std::function<QString(const QString& asset)> assetFile;
    std::function<bool()> isAccount;  // signed in, not anonymous
    std::function<QVariant(const QString& key)> readPref;
    std::function<Task<>(QString key, QVariant value)> writePref;
    std::function<std::shared_ptr<RestClient>()> commitmentClient;

    static AcademyScreenDeps forApp();
};

class AcademyScreen : public QWidget {
public:
    static constexpr int kWideFrom = 720;
    static constexpr int kContentMaxWidth = 600;

    explicit AcademyScreen(AcademyScreenDeps deps, QWidget* parent = nullptr);
    ~AcademyScreen() override;
    static QWidget* create(const QVariant& routeArguments, QWidget* parent);
    // Installs the academy's holders and shows this screen as the shell's
    // academy view.
    static void install();

    // What the screen shows, for tests and screenshots.
    enum class ContentKind { loading, failed, data };
    ContentKind contentKind() const { return contentKind_; }
    bool isWide() const { return wide_; }
    int shownPart() const { return shownPart_; }
    const std::optional<QString>& selectedNode() const { return selected_; }
    bool isFullCallout() const { return fullCallout_; }
    bool isLessonLoading() const { return lessonLoading_; }
    QList<AcademyNodeItem*> nodeItems() const;
    AcademyNodeItem* nodeItem(const QString& id) const;
    AcademyPathView* path() const { return path_; }
    QList<HeaderStat*> headerStats() const { return headerStats_; }
    DesktopSidebar* sidebar() const { return sidebar_; }
    QPushButton* retryButton() const { return retry_; }
    QList<PagePill*> pills() const;
    PageArrowButton* arrow(bool right) const;
    QWidget* footer() const { return footer_; }
    QWidget* loadingLayer() const { return loadingLayer_; }
    int shimmerCount() const;
    QWidget* leaderboardPage() const { return leaderboard_; }
    // The "⭐" stat's tap.
    void openLeaderboard();

    // The operations of the path.
    Task<> startLesson(AcademyNode node);
    void lockedNodeAction(const AcademyNode& node);
    ModalOverlay* promptTestOut(int section);
    Task<> playLockSound();
    Task<> checkCommitment();
    void scrollToNode(const QString& nodeId);
    void showPart(int part);
    void tapRightArrow();
    void proceed(int part);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void applyLayout(bool wide);
    void rebuildStats();
    void rebuildContent();
    QWidget* buildData(const AcademyCurriculum& curriculum);
    QWidget* buildFooter(const AcademyCurriculum& curriculum);
    QWidget* buildPager();
    void scheduleAutoSelection();
    void tapNode(const QString& id);
    void pickGoalTier();
    Task<> editGoal();
    void setLessonLoading(bool loading);
    void haptic(Haptics::Impact impact);
    void tick(bool accent);
    bool stillShown() const;

    AcademyScreenDeps deps_;
    // Shared so a load in flight keeps its player until it returns.
    std::shared_ptr<AudioPlayer> audioPlayer_;
    std::optional<QString> selected_;
    bool fullCallout_ = false;
    bool lessonLoading_ = false;
    int shownPart_ = 1;
    bool wide_ = false;
    bool layoutBuilt_ = false;
    bool autoSelectionPending_ = false;
    ContentKind contentKind_ = ContentKind::loading;

    QHBoxLayout* row_ = nullptr;
    QWidget* headerRow_ = nullptr;
    QList<HeaderStat*> headerStats_;
    QWidget* contentArea_ = nullptr;
    QStackedLayout* contentStack_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QList<QWidget*> shimmers_;
    QWidget* failedView_ = nullptr;
    QPushButton* retry_ = nullptr;
    QLabel* failedMessage_ = nullptr;
    AcademyPathView* path_ = nullptr;
    QWidget* footer_ = nullptr;
    QWidget* pager_ = nullptr;
    QWidget* divider_ = nullptr;
    DesktopSidebar* sidebar_ = nullptr;
    QWidget* loadingLayer_ = nullptr;
    QPointer<QWidget> leaderboard_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace md
