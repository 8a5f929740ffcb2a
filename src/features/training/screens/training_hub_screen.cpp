/*
 * Builds the training page around a course notifier: a top bar, then a body that is either wide,
 * with a sidebar beside the path, or narrow, with a row of stats above it. buildLayout makes the
 * body anew when the width class changes, then fills it through buildStats and buildPathView. A
 * change of the course or a tap that selects a song runs buildPathView again, which turns the
 * course state and the selection into entries for the list. The list gets its widgets from
 * makeEntry. Scrolling near the end asks the notifier for more, and its change signal leads back
 * to buildPathView.
 */
#include "features/training/screens/training_hub_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/assets.h"
#include "core/log.h"
#include "core/theme/app_colors.h"
#include "features/playback/audio_player.h"
#include "features/playback/lock_sound.h"
#include "features/playback/mixer_audio_player.h"
#include "features/practice/data/leaderboard_service.h"
#include "features/practice/data/training_store.h"
#include "features/practice/data/voice_engine.h"
#include "features/training/data/course_path.h"
#include "features/training/providers/course_notifier.h"
#include "features/training/screens/leaderboard_screen.h"
#include "features/training/widgets/course_path_list.h"
#include "features/training/widgets/course_song_node.h"
#include "features/training/widgets/desktop_sidebar.h"
#include "features/training/widgets/empty_hub.h"
#include "features/training/widgets/goal_tier_picker.h"
#include "features/training/widgets/header_stat.h"
#include "features/training/widgets/locked_encouragement_dialog.h"
#include "features/training/widgets/path_node_shimmer.h"
#include "features/training/widgets/section_banner.h"
#include "features/training/widgets/staff_background.h"
#include "hive/hive_service.h"
#include "routing/app_router.h"
#include "shared/utils/responsive.h"
#include "shared/widgets/tappable.h"

namespace md {
namespace {
const QString kComponent = QStringLiteral("TrainingHubScreen");
constexpr int kPathMaxWidth = 600;
constexpr int kLoadingHeight = 140;
constexpr int kTopBarHeight = 56;
constexpr int kPagingReach = 300;
constexpr QRgb kVioletXp = 0xFFB4A6FF;

// The path column: the staff lines fill it, its content lies above them.
class PathArea : public QWidget {
public:
    explicit PathArea(QWidget* parent) : QWidget(parent), staff_(new StaffBackground(this)) {
        setObjectName(QStringLiteral("PathArea"));
    }
    // Only the path list lies over the staff lines.
    void setContent(QWidget* content, bool overStaff) {
        // The former content is not deleted here; buildPathView hides and deletes it before
        // calling this.
        staff_->setVisible(overStaff);
        content_ = content;
        // Changing the parent hides a widget, so it has to be shown again. No layout manages this
        // area, so the size is set by hand here and in resizeEvent, and raise puts the content
        // above the staff lines.
        content_->setParent(this);
        content_->setGeometry(rect());
        content_->show();
        content_->raise();
    }
    QWidget* content() const { return content_; }

protected:
    void resizeEvent(QResizeEvent*) override {
        staff_->setGeometry(rect());
        if (content_) content_->setGeometry(rect());
    }

private:
    StaffBackground* staff_;
    // Turns null by itself once the content is deleted, so a later resize does not touch a dead
    // widget.
    QPointer<QWidget> content_;
};

// A header stat that runs an action when tapped.
class TappableStat : public Tappable {
public:
    TappableStat(HeaderStat* stat, std::function<void()> action, QWidget* parent)
        : Tappable(parent) {
        onTap = std::move(action);
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        stat->setParent(this);
        // Lets presses fall through the stat to this widget; otherwise the child lying on top
        // would receive them and onTap might not run.
        stat->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->addWidget(stat);
    }
};

// Only a stored boolean true counts. A missing value, or one of another type such as the number 1,
// reads as not opened, although QVariant would convert that 1 to true.
bool openedForPractice(const QString& slug) {
    const QVariant value =
        HiveService::instance().getPrefValue(QLatin1String(kOpenedPrefPrefix) + slug);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

}  // namespace

// Wires the screen to the process-wide services. Apart from the course and the player factory,
// each one is looked up when its lambda is called, so building the deps does not touch them.
TrainingHubDeps TrainingHubDeps::forApp() {
    TrainingHubDeps d;
    d.course = &courseProvider();
    d.readStats = [] { return readPracticeStats(TrainingStore::instance()); };
    d.storeGoalTier = [](GoalTier tier) { return TrainingStore::instance().setGoalTier(tier); };
    d.fetchLeaderboard = [] { return LeaderboardService::instance().fetchLeaderboard(); };
    d.leaderboard = [] {
        return LeaderboardScreenDeps::fromService(LeaderboardService::instance());
    };
    d.coachId = [] { return VoiceEngine::instance().characterId(); };
    d.players = std::make_shared<MixerPlayerFactory>(kComponent);
    d.assetFile = [](const QString& asset) { return assetPath(asset); };
    return d;
}

QWidget* TrainingHubScreen::create(const QVariant&, QWidget* parent) {
    return new TrainingHubScreen(TrainingHubDeps::forApp(), parent);
}

TrainingHubScreen::TrainingHubScreen(TrainingHubDeps deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("TrainingHubScreen"));
    // One player serves all the lock sounds of this screen. It is shared because md::playLockSound
    // is handed it for a coroutine.
    if (deps_.players) audioPlayer_ = std::shared_ptr<AudioPlayer>(deps_.players->create());
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    auto* topBar = new QWidget(this);
    topBar->setObjectName(QStringLiteral("HubTopBar"));
    topBar->setFixedHeight(kTopBarHeight);
    auto* bar = new QHBoxLayout(topBar);
    bar->setContentsMargins(12, 0, 12, 0);
    bar->addStretch(1);
    leaderboardButton_ = new QToolButton(topBar);
    leaderboardButton_->setText(QStringLiteral("🏆"));
    leaderboardButton_->setToolTip(QStringLiteral("Leaderboard"));
    leaderboardButton_->setCursor(Qt::PointingHandCursor);
    leaderboardButton_->setAutoRaise(true);
    leaderboardButton_->setStyleSheet(
        QStringLiteral("QToolButton { font-size: 22px; padding: 6px; }"));
    connect(leaderboardButton_, &QToolButton::clicked, this, [this] { openLeaderboard(); });
    bar->addWidget(leaderboardButton_);
    root_->addWidget(topBar);
    // With this screen as the context, the connection ends when the screen is destroyed, while the
    // course lives on and keeps sending changes.
    if (deps_.course)
        connect(deps_.course, &NotifierBase::changed, this, [this] { buildPathView(); });
    // buildLayout reads wide_, so it has to be set first. The screen may not be in its final
    // window yet, and resizeEvent checks the width again.
    wide_ = windowIsWide();
    buildLayout();
}

TrainingHubScreen::~TrainingHubScreen() = default;

DesktopSidebar* TrainingHubScreen::sidebar() const {
    return sidebar_;
}
LockedEncouragementDialog* TrainingHubScreen::lockedDialog() const {
    return lockedDialog_;
}

// Measures the whole window, not this widget, so the choice does not depend on what else shares
// the window. Before the screen is put into a window, window() is the screen itself.
bool TrainingHubScreen::windowIsWide() const {
    return widthClassFor(window()->width()) == WidthClass::wide;
}

void TrainingHubScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const bool wide = windowIsWide();
    // Resizing within one width class keeps the body and lets the layouts adapt; only crossing
    // into or out of the wide class replaces it.
    if (built_ && wide == wide_) return;
    wide_ = wide;
    buildLayout();
}

void TrainingHubScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppColors::cream));
}

void TrainingHubScreen::buildLayout() {
    built_ = true;
    if (body_) {
        body_->hide();
        // Deleted later, not at once, because an event of one of its children may still be
        // running. Hiding it keeps it out of sight until then.
        body_->deleteLater();
    }
    // These point into the old body and must be cleared before the new one is filled.
    // buildPathView takes a set list_ to mean that the current path area already has its list, and
    // would otherwise feed the dying one. The selected song is kept, so it survives the change of
    // layout.
    list_ = nullptr;
    pathContent_ = nullptr;
    statsRow_ = nullptr;
    headerStats_.clear();
    leaderboardButton_->setVisible(!wide_);

    body_ = new QWidget(this);
    pathColumn_ = new QWidget(body_);
    pathColumn_->setObjectName(QStringLiteral("PathColumn"));
    pathColumn_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(pathColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    pathArea_ = new PathArea(pathColumn_);
    column->addWidget(pathArea_);

    if (wide_) {
        auto* row = new QHBoxLayout(body_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* host = new QWidget(body_);
        auto* centred = new QHBoxLayout(host);
        centred->setContentsMargins(0, 0, 0, 0);
        centred->setSpacing(0);
        pathColumn_->setMaximumWidth(kPathMaxWidth);
        centred->addStretch(1);
        // The column takes nearly all the width until it reaches its maximum, and the two equal
        // stretches share the rest, which centres it. A host 1000 wide gives the column 600 and
        // each side 200.
        centred->addWidget(pathColumn_, 1000);
        centred->addStretch(1);
        row->addWidget(host, 1);
        auto* divider = new QWidget(body_);
        divider->setObjectName(QStringLiteral("HubDivider"));
        divider->setFixedWidth(1);
        divider->setStyleSheet(QStringLiteral("background: #DDD3BA;"));
        row->addWidget(divider);
        DesktopSidebarDeps side;
        side.readStats = deps_.readStats;
        side.fetchLeaderboard = deps_.fetchLeaderboard;
        side.onEditGoal = [this] { fireAndForget(pickGoalTier(), "TrainingHubScreen"); };
        sidebar_ = new DesktopSidebar(std::move(side), body_);
        row->addWidget(sidebar_);
    } else {
        if (sidebar_) sidebar_->deleteLater();
        sidebar_ = nullptr;
        auto* column2 = new QVBoxLayout(body_);
        column2->setContentsMargins(0, 0, 0, 0);
        column2->setSpacing(0);
        statsRow_ = new QWidget(body_);
        statsRow_->setObjectName(QStringLiteral("HeaderStats"));
        column2->addWidget(statsRow_);
        column2->addWidget(pathColumn_, 1);
    }
    root_->addWidget(body_, 1);
    body_->show();
    // Both need the widgets made above: the stats go into statsRow_ or the sidebar, and the path
    // goes into pathArea_.
    buildStats();
    buildPathView();
}

// In the wide layout the sidebar shows the stats and rebuilds itself. In the narrow one the row is
// emptied and filled again from one fresh reading.
void TrainingHubScreen::buildStats() {
    if (wide_) {
        if (sidebar_) sidebar_->rebuild();
        return;
    }
    if (!statsRow_) return;
    const PracticeStats stats = deps_.readStats ? deps_.readStats() : PracticeStats{};
    const int goal = stats.goalTier.dailyChunks();
    // A goal below 1 gives 0 and so avoids a division by zero. Going past the goal stops at a full
    // 1.0: 5 of 10 chunks give 0.5 and 12 of 10 give 1.0, while the text still says 12/10.
    const double progress = goal < 1 ? 0.0 : std::clamp(double(stats.chunksToday) / goal, 0.0, 1.0);
    // Qt does not accept a second layout on a widget, so the old one must go before the new row is
    // made. Deleting a layout leaves its widgets in place, hence the loop after it.
    delete statsRow_->layout();
    // Direct children are enough, since the daily stat sits inside its tappable wrapper and is
    // deleted with it.
    for (QWidget* old : statsRow_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    headerStats_.clear();
    auto* row = new QHBoxLayout(statsRow_);
    row->setContentsMargins(16, 4, 16, 8);
    row->setSpacing(10);
    // With at least one freeze in hand, the label shows the number: 2 freezes give "streak · 🧊2".
    const QString streakLabel =
        stats.streak.freezes >= 1
            ? QStringLiteral("streak · 🧊") + QString::number(stats.streak.freezes)
            : QStringLiteral("day streak");
    auto* streak = new HeaderStat({QStringLiteral("🔥"), QString::number(stats.streak.count),
                                   QColor::fromRgba(AppColors::gold), streakLabel, std::nullopt},
                                  statsRow_);
    auto* daily = new HeaderStat(
        {QStringLiteral("🎯"), QStringLiteral("%1/%2").arg(stats.chunksToday).arg(goal),
         QColor::fromRgba(AppColors::gold), QStringLiteral("daily goal"), progress},
        statsRow_);
    auto* xp =
        new HeaderStat({QStringLiteral("⭐"), QString::number(stats.totalXp),
                        QColor::fromRgba(kVioletXp), QStringLiteral("total XP"), std::nullopt},
                       statsRow_);
    // The wrapper takes the daily stat over as its own child, so the wrapper and not the stat is
    // added to the row.
    auto* dailyTap = new TappableStat(
        daily, [this] { fireAndForget(pickGoalTier(), "TrainingHubScreen"); }, statsRow_);
    dailyTap->setObjectName(QStringLiteral("DailyGoalStat"));
    row->addWidget(streak, 1);
    row->addWidget(dailyTap, 1);
    row->addWidget(xp, 1);
    // Kept in display order, with the daily stat itself and not its wrapper.
    headerStats_ = {streak, daily, xp};
}

void TrainingHubScreen::buildPathView() {
    if (!pathArea_) return;
    // Used when there is no course. It has no sections, is not loading and carries no error, so
    // the page ends up on EmptyHub.
    static const CourseState kNoCourse;
    const CourseState& course = deps_.course ? deps_.course->state() : kNoCourse;
    // A song is picked for the user only while none is selected, so a page that arrives later does
    // not move a selection already held.
    if (!selectedNodeKey_) selectedNodeKey_ = effectiveSelection(selectedNodeKey_, course);

    // buildLayout is where pathArea_ is set, and it sets a PathArea, so the cast holds.
    auto* area = static_cast<PathArea*>(pathArea_);
    // A whole-page view replaces the list only when there is nothing to list and nothing on its
    // way. The first load therefore shows the list, and a failed later page leaves the sections on
    // screen.
    if (course.sections.isEmpty() && !course.isLoading) {
        list_ = nullptr;
        QWidget* view = nullptr;
        // Asked before loadError, because a missing server is reported as a failure too, and this
        // view gets no retry action.
        if (course.serverNotSetUp) {
            view = new PathNoServerView(area);
        } else if (course.loadError) {
            view = new PathRetryView(
                [this] {
                    if (deps_.course) fireAndForget(deps_.course->loadMore(), "Course");
                },
                area);
        } else {
            view = new EmptyHub(area);
        }
        if (QWidget* old = area->content()) {
            old->hide();
            old->deleteLater();
        }
        area->setContent(view, false);
        return;
    }
    // The list is made once for each path area, or again after a whole-page view has replaced it.
    // Otherwise the same list is given new entries, so its scroll bar is connected only once.
    if (!list_) {
        if (QWidget* old = area->content()) {
            old->hide();
            old->deleteLater();
        }
        list_ = new CoursePathList(
            [this](const PathEntry& entry, QWidget* parent) { return makeEntry(entry, parent); },
            area);
        connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
                &TrainingHubScreen::onScroll);
        area->setContent(list_, true);
    }

    const bool debugOpen =
        HiveService::instance().getPrefOr<bool>(QLatin1String(kDebugOpenPref), false);
    const QList<PathItem> items = buildPathItems(course, &openedForPractice, debugOpen);
    QList<PathEntry> entries;
    entries.reserve(items.size());
    for (const PathItem& item : items) {
        // Starts out as a loading placeholder, unselected and 140 high. Banners and songs then set
        // their own height, so only a loading item keeps this one.
        PathEntry entry{item, false, kLoadingHeight};
        if (const auto* banner = std::get_if<BannerItem>(&item)) {
            Q_UNUSED(banner);
            entry.height = SectionBanner::kHeight;
        } else if (const auto* node = std::get_if<CourseNodeItem>(&item)) {
            entry.selected = showsCallout(*node, selectedNodeKey_);
            // The height depends on the selection and on the layout, which is why a change of
            // either has to rebuild the entries.
            entry.height = CourseSongNode::heightFor(entry.selected, wide_);
        }
        entries.append(std::move(entry));
    }
    list_->setEntries(std::move(entries));
}

// Makes the widget for one entry when the list asks for it. The height and selection were settled
// in buildPathView, so the widget has to agree with them.
QWidget* TrainingHubScreen::makeEntry(const PathEntry& entry, QWidget* parent) {
    if (const auto* banner = std::get_if<BannerItem>(&entry.item))
        return new SectionBanner(banner->label, banner->title, parent);
    if (const auto* node = std::get_if<CourseNodeItem>(&entry.item)) {
        CourseSongNodeParams params;
        params.song = node->song;
        params.index = node->index;
        params.isLocked = node->isLocked;
        params.isSelected = entry.selected;
        params.isWide = wide_;
        // Copied, because the callbacks below live as long as the node and must not refer to an
        // entry that the next buildPathView replaces.
        const CatalogSong song = node->song;
        const std::optional<QString> previous = node->previousTitle;
        params.onSelect = [this, slug = song.slug] { selectNode(slug); };
        params.onStart = [this, song] {
            fireAndForget(openCatalogSong(song), "TrainingHubScreen");
        };
        // The sound is started and not awaited, so the dialog opens at once and a sound that fails
        // does not hold it back.
        params.onLockedTap = [this, previous] {
            fireAndForget(playLockSound(), "TrainingHubScreen");
            showLockedDialog(previous);
        };
        return new CourseSongNode(std::move(params), parent);
    }
    // What is left must be a loading item. A new kind of path item needs its own branch above, or
    // std::get throws here.
    auto* placeholder = new PathNodeShimmer(std::get<LoadingItem>(entry.item).index, parent);
    placeholder->setFixedHeight(entry.height);
    return placeholder;
}

void TrainingHubScreen::selectNode(const QString& slug) {
    // selectionAfterTap sees both the old selection and the tapped song, so it decides what
    // tapping the selected song again does.
    selectedNodeKey_ = selectionAfterTap(selectedNodeKey_, slug);
    buildPathView();
}

void TrainingHubScreen::onScroll(int value) {
    if (!list_ || !deps_.course) return;
    // Asks before the end is reached: with a maximum of 2000, any position from 1700 on does. This
    // can fire many times during one scroll, which is fine because loadMore ignores calls while a
    // page is loading or none is left.
    if (value >= list_->verticalScrollBar()->maximum() - kPagingReach)
        fireAndForget(deps_.course->loadMore(), "Course");
}

void TrainingHubScreen::rebuild() {
    buildStats();
    buildPathView();
}

void TrainingHubScreen::openLeaderboard() {
    // Without a leaderboard source the page opens with empty deps, and its own load then ends in
    // the failure view.
    LeaderboardScreenDeps deps = deps_.leaderboard ? deps_.leaderboard() : LeaderboardScreenDeps{};
    // Set here whatever the source filled in, since the hub pushes the page through the router and
    // leaving it must pop that same router.
    deps.onBack = [] { AppRouter::instance().pop(); };
    Task<QVariant> pushing = AppRouter::instance().pushPage(new LeaderboardScreen(std::move(deps)));
    Q_UNUSED(pushing);
}

void TrainingHubScreen::showLockedDialog(std::optional<QString> previousTitle) {
    // Closing also deletes the dialog, through the attribute set below, so repeated taps on locked
    // songs do not pile up dialogs.
    if (lockedDialog_) lockedDialog_->close();
    const QString coach = deps_.coachId ? deps_.coachId() : QStringLiteral("maestro");
    lockedDialog_ = new LockedEncouragementDialog(std::move(previousTitle), coach, window());
    lockedDialog_->setAttribute(Qt::WA_DeleteOnClose);
    // open returns at once and blocks only the parent window, unlike exec, which would run a
    // nested event loop inside the tap.
    lockedDialog_->open();
}

Task<> TrainingHubScreen::playLockSound() {
    auto play =
        md::playLockSound(audioPlayer_, lockSoundFile(deps_.assetFile), [](const QString& error) {
            log::write(kComponent, QStringLiteral("failed to play lock sound: ") + error);
        });
    co_await std::move(play);
}

Task<> TrainingHubScreen::pickGoalTier() {
    // The editor can stay open for any length of time, and the screen may be gone when it ends.
    QPointer<TrainingHubScreen> self(this);
    const GoalTier current = deps_.readStats ? deps_.readStats().goalTier : GoalTier::regular;
    Task<bool> editing = editGoalTier(this, current, deps_.storeGoalTier);
    const bool stored = co_await std::move(editing);
    // Rebuilds only when a new goal was stored, so that the daily stat or the sidebar shows it;
    // otherwise the page stays as it is.
    if (stored && self) self->rebuild();
}

}  // namespace md
