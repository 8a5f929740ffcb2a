/*
 * Builds the academy page and keeps its frame in step with the window's width, the curriculum and
 * the progress. The content area stacks three views, loading, failed and path, and sits beside a
 * sidebar on wide windows or under a row of stat cards on narrow ones. A change in either notifier
 * leads to rebuildContent; crossing the width limit leads to applyLayout, which ends in
 * rebuildStats. The constructor must create the content area and header row before applyLayout,
 * which places the one and fills the other.
 */
#include "features/academy/screens/academy_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "core/log.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/academy/widgets/academy_cards.h"
#include "features/academy/widgets/academy_node_item.h"
#include "features/academy/widgets/academy_pager.h"
#include "features/academy/widgets/academy_painters.h"
#include "features/academy/widgets/academy_path_view.h"
#include "features/academy/widgets/academy_text.h"
#include "features/training/widgets/desktop_sidebar.h"
#include "features/training/widgets/goal_tier_picker.h"
#include "features/training/widgets/header_stat.h"
#include "features/training/widgets/path_node_shimmer.h"
#include "routing/app_router.h"
#include "shared/widgets/spinner.h"
#include "shared/widgets/tappable.h"

namespace md {

namespace {

const QString kComponent = QStringLiteral("Academy");

// A page laid over the whole window until it is closed, as a pushed route
// covers the one below it.
class CoveringPage : public QWidget {
public:
    // The maker gets a close callback to hand to the page it builds. The callback holds only a
    // guarded pointer, so calling it again once the cover is deleted does nothing.
    CoveringPage(QWidget* window, std::function<QWidget*(std::function<void()>)> make)
        : QWidget(window) {
        setObjectName(QStringLiteral("CoveringPage"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#CoveringPage { background: #F3EFE6; }"));
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        QPointer<CoveringPage> self(this);
        lay->addWidget(make([self] {
            if (!self) return;
            self->hide();
            // Deleted later, because the call may come from a handler of a widget inside this
            // cover, which must return first.
            self->deleteLater();
        }));
        // No layout manages the cover inside the window, so it watches the window's resizes to
        // keep filling it.
        window->installEventFilter(this);
        setGeometry(window->rect());
        show();
        raise();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == parentWidget() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return false;
    }
};

// A stat card that reacts to a click.
class TappableStat : public Tappable {
public:
    TappableStat(HeaderStat* stat, QWidget* parent) : Tappable(parent) {
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        stat->setParent(this);
        lay->addWidget(stat);
    }
};

}  // namespace

AcademyScreen::AcademyScreen(AcademyScreenDeps deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("AcademyScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#AcademyScreen { background: #F3EFE6; }"));
    if (deps_.players) audioPlayer_ = deps_.players->create();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    headerRow_ = new QWidget(this);
    headerRow_->setLayout(new QHBoxLayout);
    headerRow_->layout()->setContentsMargins(16, 12, 16, 8);
    headerRow_->layout()->setSpacing(10);
    page->addWidget(headerRow_);
    row_ = new QHBoxLayout;
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    page->addLayout(row_, 1);

    contentArea_ = new AcademyStaffBackground(this);
    contentArea_->setMaximumWidth(kContentMaxWidth);
    contentStack_ = new QStackedLayout(contentArea_);

    loadingView_ = new QWidget(contentArea_);
    auto* shimmers = new QVBoxLayout(loadingView_);
    shimmers->setContentsMargins(16, 30, 16, 0);
    shimmers->setSpacing(22);
    for (int i = 0; i < 6; ++i) {
        shimmers_.append(new PathNodeShimmer(i, loadingView_));
        shimmers->addWidget(shimmers_.last());
    }
    shimmers->addStretch(1);
    contentStack_->addWidget(loadingView_);

    failedView_ = new QWidget(contentArea_);
    auto* failed = new QVBoxLayout(failedView_);
    failed->addStretch(1);
    failedMessage_ = academyText(QStringLiteral("Failed to load curriculum. Please try again."),
                                 AppFonts::font(AppFonts::body, 15, QFont::DemiBold),
                                 QStringLiteral("#5C6470"), failedView_);
    failedMessage_->setObjectName(QStringLiteral("CurriculumFailure"));
    failedMessage_->setAlignment(Qt::AlignCenter);
    failedMessage_->setWordWrap(true);
    failed->addWidget(failedMessage_);
    retry_ = new QPushButton(QStringLiteral("Retry"), failedView_);
    retry_->setCursor(Qt::PointingHandCursor);
    retry_->setFont(AppFonts::font(AppFonts::body, 14, QFont::Bold));
    retry_->setStyleSheet(QStringLiteral(
        "QPushButton { color: #060D18; background: #F3C969; border: none; border-radius: 12px;"
        " padding: 10px 26px; }"));
    failed->addWidget(retry_, 0, Qt::AlignHCenter);
    failed->addStretch(2);
    connect(retry_, &QPushButton::clicked, this, [this] {
        haptic(Haptics::Impact::light);
        tick(false);
        // ensureLoaded alone would do nothing here, as a failed state counts as kept; invalidate
        // returns to idle first.
        deps_.curriculum->invalidate();
    });
    contentStack_->addWidget(failedView_);

    path_ = new AcademyPathView(contentArea_);
    contentStack_->addWidget(path_);

    // Left out of the layouts so that it can lie over header, content and sidebar; resizeEvent and
    // setLessonLoading give it its size.
    loadingLayer_ = new QWidget(this);
    loadingLayer_->setObjectName(QStringLiteral("LessonLoadingLayer"));
    loadingLayer_->setAttribute(Qt::WA_StyledBackground);
    loadingLayer_->setStyleSheet(
        QStringLiteral("#LessonLoadingLayer { background: rgba(0, 0, 0, 102); }"));
    auto* layer = new QVBoxLayout(loadingLayer_);
    layer->addStretch(1);
    layer->addWidget(new Spinner(40, QColor::fromRgba(AppColors::gold), loadingLayer_), 0,
                     Qt::AlignHCenter);
    auto* preparing = academyText(QStringLiteral("Preparing lesson..."),
                                  AppFonts::font(AppFonts::body, 16, QFont::Bold),
                                  QStringLiteral("#FFFFFF"), loadingLayer_);
    preparing->setAlignment(Qt::AlignCenter);
    layer->addWidget(preparing);
    layer->addStretch(1);
    loadingLayer_->hide();

    connect(deps_.curriculum, &NotifierBase::changed, this, [this] { rebuildContent(); });
    connect(deps_.progress, &NotifierBase::changed, this, [this] { rebuildContent(); });

    // The width here may not be the final one; resizeEvent switches the layout when the real width
    // falls on the other side of kWideFrom.
    applyLayout(width() >= kWideFrom);
    deps_.curriculum->ensureLoaded();
    // Called directly as well, since ensureLoaded changes nothing when the course is already held
    // and no signal would then arrive.
    rebuildContent();

    // The commitment is offered once the first frame is up.
    QPointer<AcademyScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) fireAndForget(self->checkCommitment(), "Academy");
    });
}

AcademyScreen::~AcademyScreen() {
    *alive_ = false;
    // Lets go of the player before the other members and the child widgets are torn down.
    audioPlayer_.reset();
}

QWidget* AcademyScreen::create(const QVariant&, QWidget* parent) {
    return new AcademyScreen(AcademyScreenDeps::forApp(), parent);
}

bool AcademyScreen::stillShown() const {
    return AppRouter::instance().isShown(this);
}

// Feedback is optional: without haptics nothing happens, and a failing pulse is logged so that the
// tap it belongs to still takes effect.
void AcademyScreen::haptic(Haptics::Impact impact) {
    if (!deps_.haptics) return;
    try {
        deps_.haptics->impact(impact);
    } catch (const std::exception& e) {
        log::write(kComponent, QStringLiteral("haptic pulse failed: ") + errorText(e));
    }
}

void AcademyScreen::tick(bool accent) {
    if (deps_.click) deps_.click(accent);
}

void AcademyScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    loadingLayer_->setGeometry(rect());
    const bool wide = width() >= kWideFrom;
    // Rebuilds only when the width crosses kWideFrom, so dragging the window's edge does not
    // recreate the sidebar at every step.
    if (wide != wide_ || !layoutBuilt_) applyLayout(wide);
}

void AcademyScreen::applyLayout(bool wide) {
    wide_ = wide;
    layoutBuilt_ = true;
    // Deleting a layout item leaves its widget alive, so contentArea_ keeps its views and is
    // placed again below; only spacers and layout objects go.
    while (row_->count() > 0) {
        QLayoutItem* item = row_->takeAt(0);
        if (QLayout* inner = item->layout()) {
            while (inner->count() > 0) delete inner->takeAt(0);
        }
        delete item;
    }
    for (QWidget* old : {divider_, static_cast<QWidget*>(sidebar_)}) {
        if (!old) continue;
        // Hidden at once because the deletion waits for the event loop. Clearing the pointers
        // afterwards keeps rebuildStats from reaching the old sidebar.
        old->hide();
        old->deleteLater();
    }
    divider_ = nullptr;
    sidebar_ = nullptr;
    auto* centred = new QHBoxLayout;
    centred->setContentsMargins(0, 0, 0, 0);
    // The stretches 1, 100 and 1 give the content nearly all the width, about 1000 of 1020 pixels
    // if its maximum allows that. Past kContentMaxWidth the surplus is split evenly, which centres
    // it.
    centred->addStretch(1);
    centred->addWidget(contentArea_, 100);
    centred->addStretch(1);
    row_->addLayout(centred, 1);
    headerRow_->setVisible(!wide);
    if (wide) {
        divider_ = new QWidget(this);
        divider_->setFixedWidth(1);
        divider_->setStyleSheet(QStringLiteral("background: #DDD3BA;"));
        row_->addWidget(divider_);
        DesktopSidebarDeps sd;
        sd.readStats = deps_.readStats;
        sd.fetchLeaderboard = deps_.fetchLeaderboard;
        sd.onEditGoal = [this] { pickGoalTier(); };
        sidebar_ = new DesktopSidebar(std::move(sd), this);
        sidebar_->setFixedWidth(DesktopSidebar::kWidth);
        row_->addWidget(sidebar_);
    }
    rebuildStats();
}

// The stats appear in one place at a time: wide windows let the sidebar redraw them, narrow ones
// empty the header row and build new cards.
void AcademyScreen::rebuildStats() {
    if (wide_) {
        if (sidebar_) sidebar_->rebuild();
        return;
    }
    QLayout* lay = headerRow_->layout();
    while (lay->count() > 0) {
        QLayoutItem* item = lay->takeAt(0);
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    headerStats_.clear();
    const PracticeStats stats = deps_.readStats ? deps_.readStats() : PracticeStats{};
    const int goal = stats.goalTier.dailyChunks();
    // A goal below 1 has no usable ratio and counts as no progress. 2 of 3 chunks give about 0.67;
    // 5 of 3 are capped at 1.0 while the label still reads 5/3.
    const double progress = goal < 1 ? 0.0 : std::clamp(double(stats.chunksToday) / goal, 0.0, 1.0);
    const QString streakLabel =
        stats.streak.freezes < 1
            ? QStringLiteral("day streak")
            : QStringLiteral("streak · 🧊") + QString::number(stats.streak.freezes);
    const HeaderStatContent contents[] = {
        {QStringLiteral("🔥"), QString::number(stats.streak.count), QColor::fromRgba(0xFFF3C969),
         streakLabel, std::nullopt, true},
        {QStringLiteral("🎯"), QStringLiteral("%1/%2").arg(stats.chunksToday).arg(goal),
         QColor::fromRgba(0xFF5EEAD4), QStringLiteral("daily goal"), progress, true},
        {QStringLiteral("⭐"), QString::number(stats.totalXp), QColor::fromRgba(0xFFB4A6FF),
         QStringLiteral("total XP"), std::nullopt, true},
    };
    for (int i = 0; i < 3; ++i) {
        auto* stat = new HeaderStat(contents[i]);
        headerStats_.append(stat);
        // Only the last card, the XP, opens the leaderboard; its wrapper takes the card's place in
        // the row.
        if (i == 2) {
            auto* tappable = new TappableStat(stat, headerRow_);
            tappable->onTap = [this] { openLeaderboard(); };
            lay->addWidget(tappable);
        } else {
            stat->setParent(headerRow_);
            lay->addWidget(stat);
        }
        static_cast<QHBoxLayout*>(lay)->setStretch(i, 1);
    }
}

void AcademyScreen::openLeaderboard() {
    haptic(Haptics::Impact::light);
    tick(false);
    if (!deps_.makeLeaderboard) return;
    auto* cover = new CoveringPage(window(), deps_.makeLeaderboard);
    leaderboard_ = cover;
}

void AcademyScreen::pickGoalTier() {
    fireAndForget(editGoal(), "Academy");
}

Task<> AcademyScreen::editGoal() {
    if (!deps_.readStats || !deps_.storeGoalTier) co_return;
    // The screen can be destroyed while the edit is awaited, so afterwards it is reached only
    // through this guarded pointer.
    QPointer<AcademyScreen> self(this);
    auto edit = editGoalTier(this, deps_.readStats().goalTier, deps_.storeGoalTier);
    const bool changed = co_await std::move(edit);
    // The pointer is tested before stillShown is called on it; an unchanged goal or a screen no
    // longer shown needs no new cards.
    if (changed && self && self->stillShown()) self->rebuildStats();
}

void AcademyScreen::setLessonLoading(bool loading) {
    lessonLoading_ = loading;
    loadingLayer_->setGeometry(rect());
    loadingLayer_->setVisible(loading);
    // applyLayout creates the divider and sidebar anew, and newer siblings lie above older ones,
    // so the layer is raised each time it is shown.
    if (loading) loadingLayer_->raise();
}

// Reads the items from the widget tree rather than from a list kept here, so the result matches
// the path as built at this moment; empty when the path has no content widget.
QList<AcademyNodeItem*> AcademyScreen::nodeItems() const {
    QWidget* content = path_->widget();
    return content ? content->findChildren<AcademyNodeItem*>() : QList<AcademyNodeItem*>{};
}

AcademyNodeItem* AcademyScreen::nodeItem(const QString& id) const {
    for (AcademyNodeItem* item : nodeItems())
        if (item->view().node.id == id) return item;
    return nullptr;
}

QList<PagePill*> AcademyScreen::pills() const {
    return pager_ ? pager_->findChildren<PagePill*>() : QList<PagePill*>{};
}

// The arrows are found by object name, so the names set on the buttons must match these two; null
// without a pager or a match.
PageArrowButton* AcademyScreen::arrow(bool right) const {
    if (!pager_) return nullptr;
    return pager_->findChild<PageArrowButton*>(right ? QStringLiteral("PageArrowRight")
                                                     : QStringLiteral("PageArrowLeft"));
}

int AcademyScreen::shimmerCount() const {
    return int(shimmers_.size());
}

}  // namespace md
