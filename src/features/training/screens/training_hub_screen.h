// The practice hub: a winding path of catalogue songs that unlock one by
// one, and the practice stats around it (three stat cards on narrow
// windows, the stats sidebar on wide ones). Starting a song downloads its
// score, makes it the current score and opens the practice session.
#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/async.h"
#include "features/discover/data/catalog_models.h"
#include "features/practice/data/leaderboard_participant.h"
#include "features/training/data/practice_stats.h"

class QToolButton;
class QVBoxLayout;

namespace md {

class AudioPlayer;
class AudioPlayerFactory;
class CourseNotifier;
class CoursePathList;
class DesktopSidebar;
class HeaderStat;
class LeaderboardScreen;
class LockedEncouragementDialog;
struct LeaderboardScreenDeps;
struct PathEntry;

struct TrainingHubDeps {
    CourseNotifier* course = nullptr;
    std::function<PracticeStats()> readStats;
    std::function<Task<>(GoalTier)> storeGoalTier;
    std::function<Task<std::vector<LeaderboardParticipant>>()> fetchLeaderboard;
    // The leaderboard page's services (its back action is the hub's).
    std::function<LeaderboardScreenDeps()> leaderboard;
    std::function<QString()> coachId;
    std::shared_ptr<AudioPlayerFactory> players;  // the lock sound's player
    std::function<QString(const QString& asset)> assetFile;

    static TrainingHubDeps forApp();
};

class TrainingHubScreen : public QWidget {
public:
    explicit TrainingHubScreen(TrainingHubDeps deps, QWidget* parent = nullptr);
    ~TrainingHubScreen() override;
    // The shell's practice-hub view.
    static QWidget* create(const QVariant& routeArguments, QWidget* parent);

    Task<> openCatalogSong(CatalogSong song);
    Task<> playLockSound();
    Task<> pickGoalTier();
    // Reads the stats and the locks again.
    void rebuild();

    bool isWide() const { return wide_; }
    bool isOpening() const { return opening_; }
    const std::optional<QString>& selectedNodeKey() const { return selectedNodeKey_; }
    CoursePathList* pathList() const { return list_; }
    DesktopSidebar* sidebar() const;
    QList<HeaderStat*> headerStats() const { return headerStats_; }
    QToolButton* leaderboardButton() const { return leaderboardButton_; }
    QWidget* pathColumn() const { return pathColumn_; }
    LockedEncouragementDialog* lockedDialog() const;
    void openLeaderboard();

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void buildLayout();
    void buildStats();
    void buildPathView();
    void onScroll(int value);
    QWidget* makeEntry(const PathEntry& entry, QWidget* parent);
    void selectNode(const QString& slug);
    void showLockedDialog(std::optional<QString> previousTitle);
    Task<> awaitSessionEnd(Task<QVariant> session);
    bool windowIsWide() const;

    TrainingHubDeps deps_;
    std::shared_ptr<AudioPlayer> audioPlayer_;
    std::optional<QString> selectedNodeKey_;
    bool wide_ = false;
    bool built_ = false;
    bool opening_ = false;
    QString openingSlug_;
    quint64 openGeneration_ = 0;
    QVBoxLayout* root_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* pathColumn_ = nullptr;
    QWidget* pathArea_ = nullptr;
    QWidget* pathContent_ = nullptr;
    CoursePathList* list_ = nullptr;
    QPointer<DesktopSidebar> sidebar_;
    QWidget* statsRow_ = nullptr;
    QList<HeaderStat*> headerStats_;
    QToolButton* leaderboardButton_ = nullptr;
    QPointer<LockedEncouragementDialog> lockedDialog_;
};

}  // namespace md
