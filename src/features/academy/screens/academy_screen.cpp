#include "features/academy/screens/academy_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "core/log.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/academy/data/academy_path_rules.h"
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
#include "network/server_not_set_up.h"
#include "routing/app_router.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/spinner.h"
#include "shared/widgets/tappable.h"

namespace md {

namespace {

const QString kComponent = QStringLiteral("Academy");

// A page laid over the whole window until it is closed, as a pushed route
// covers the one below it.
class CoveringPage : public QWidget {
public:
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
            self->deleteLater();
        }));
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
        deps_.curriculum->invalidate();
    });
    contentStack_->addWidget(failedView_);

    path_ = new AcademyPathView(contentArea_);
    contentStack_->addWidget(path_);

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

    applyLayout(width() >= kWideFrom);
    deps_.curriculum->ensureLoaded();
    rebuildContent();

    // The commitment is offered once the first frame is up.
    QPointer<AcademyScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) fireAndForget(self->checkCommitment(), "Academy");
    });
}

AcademyScreen::~AcademyScreen() {
    *alive_ = false;
    audioPlayer_.reset();
}

QWidget* AcademyScreen::create(const QVariant&, QWidget* parent) {
    return new AcademyScreen(AcademyScreenDeps::forApp(), parent);
}

bool AcademyScreen::stillShown() const {
    return AppRouter::instance().isShown(this);
}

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
    if (wide != wide_ || !layoutBuilt_) applyLayout(wide);
}

void AcademyScreen::applyLayout(bool wide) {
    wide_ = wide;
    layoutBuilt_ = true;
    while (row_->count() > 0) {
        QLayoutItem* item = row_->takeAt(0);
        if (QLayout* inner = item->layout()) {
            while (inner->count() > 0) delete inner->takeAt(0);
        }
        delete item;
    }
    for (QWidget* old : {divider_, static_cast<QWidget*>(sidebar_)}) {
        if (!old) continue;
        old->hide();
        old->deleteLater();
    }
    divider_ = nullptr;
    sidebar_ = nullptr;
    auto* centred = new QHBoxLayout;
    centred->setContentsMargins(0, 0, 0, 0);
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
    QPointer<AcademyScreen> self(this);
    auto edit = editGoalTier(this, deps_.readStats().goalTier, deps_.storeGoalTier);
    const bool changed = co_await std::move(edit);
    if (changed && self && self->stillShown()) self->rebuildStats();
}

void AcademyScreen::setLessonLoading(bool loading) {
    lessonLoading_ = loading;
    loadingLayer_->setGeometry(rect());
    loadingLayer_->setVisible(loading);
    if (loading) loadingLayer_->raise();
}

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

PageArrowButton* AcademyScreen::arrow(bool right) const {
    if (!pager_) return nullptr;
    return pager_->findChild<PageArrowButton*>(right ? QStringLiteral("PageArrowRight")
                                                     : QStringLiteral("PageArrowLeft"));
}

int AcademyScreen::shimmerCount() const {
    return int(shimmers_.size());
}

void AcademyScreen::rebuildContent() {
    const AcademyCurriculumState& state = deps_.curriculum->state();
    rebuildStats();
    switch (state.kind) {
        case AcademyCurriculumState::Kind::idle:
        case AcademyCurriculumState::Kind::loading:
            contentKind_ = ContentKind::loading;
            contentStack_->setCurrentWidget(loadingView_);
            return;
        case AcademyCurriculumState::Kind::failed:
            contentKind_ = ContentKind::failed;
            footer_ = nullptr;
            pager_ = nullptr;
            failedMessage_->setText(
                state.serverNotSetUp
                    ? serverNotSetUpMessage()
                    : QStringLiteral("Failed to load curriculum. Please try again."));
            retry_->setVisible(!state.serverNotSetUp);
            contentStack_->setCurrentWidget(failedView_);
            return;
        case AcademyCurriculumState::Kind::data:
            break;
    }
    contentKind_ = ContentKind::data;
    const AcademyCurriculum& curriculum = *state.curriculum;
    buildData(curriculum);
    contentStack_->setCurrentWidget(path_);
    if (!selected_) scheduleAutoSelection();
}

QWidget* AcademyScreen::buildData(const AcademyCurriculum& curriculum) {
    const AcademyProgressState& progress = deps_.progress->state();
    const int reached = academy::reachedSection(curriculum, progress);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("AcademyPathContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 18, 16, 100);
    column->setSpacing(0);
    std::vector<PinnedSectionGroup*> groups;
    int position = 0;
    for (const AcademySection* section : academy::sectionsOfPart(curriculum, shownPart_)) {
        const bool locked = academy::isSectionLocked(section->index, reached);
        const int index = section->index;
        std::function<void()> jump;
        if (locked) {
            jump = [this, index] {
                haptic(Haptics::Impact::medium);
                tick(true);
                promptTestOut(index - 1);
            };
        }
        auto* banner =
            new AcademySectionBanner(index, section->title, section->description, locked, jump);
        std::vector<QWidget*> nodes;
        for (const AcademyNode& node : section->nodes) {
            AcademyNodeView view;
            view.node = node;
            view.position = position++;
            view.unlocked = academy::isNodeUnlocked(node.id, progress);
            const NodeProgress np = progress.of(node.id);
            view.completed = np.completed;
            view.stars = np.stars;
            view.selected = selected_ && *selected_ == node.id;
            view.fullCallout = fullCallout_;
            AcademyNodeItemActions actions;
            const QString id = node.id;
            actions.select = [this, id] { tapNode(id); };
            actions.lockedTap = [this, node] { lockedNodeAction(node); };
            actions.startLesson = [this, node] {
                haptic(Haptics::Impact::medium);
                tick(true);
                fireAndForget(startLesson(node), "Academy");
            };
            actions.expand = [this] {
                haptic(Haptics::Impact::medium);
                tick(true);
                fullCallout_ = true;
                rebuildContent();
            };
            nodes.push_back(new AcademyNodeItem(std::move(view), std::move(actions)));
        }
        auto* group = new PinnedSectionGroup(banner, nodes, content);
        groups.push_back(group);
        column->addWidget(group);
    }
    footer_ = buildFooter(curriculum);
    footer_->setParent(content);
    column->addSpacing(8);
    column->addWidget(footer_);
    column->addSpacing(18);
    pager_ = buildPager();
    pager_->setParent(content);
    column->addWidget(pager_);
    column->addStretch(1);
    path_->setContent(content, std::move(groups));
    return content;
}

QWidget* AcademyScreen::buildFooter(const AcademyCurriculum&) {
    const AcademyProgressState& progress = deps_.progress->state();
    if (shownPart_ == 1 || shownPart_ == 2) {
        const int next = shownPart_ + 1;
        const QString title = next == 2 ? QStringLiteral("Part 2: Intermediate Skills")
                                        : QStringLiteral("Part 3: Advanced Master Class");
        if (academy::isPartUnlocked(next, progress)) {
            const QString description =
                next == 2
                    ? QStringLiteral("Master intervals, arpeggios, syncopation, and minor scales.")
                    : QStringLiteral(
                          "Conquer chromatic patterns, complex time signatures, and "
                          "classical sonatinas.");
            return new ProceedCard(title, description, partAccent(next),
                                   QStringLiteral("Proceed to Part %1").arg(next),
                                   [this, next] { proceed(next); });
        }
        return new LockedFooterCard(
            title,
            QStringLiteral("Complete all Section %1 lessons to unlock.").arg(8 * shownPart_));
    }
    if (academy::hasGraduated(progress)) return new GraduationCard;
    auto* note = academyText(QStringLiteral("Finish all Part 3 lessons to graduate!"),
                             AppFonts::font(AppFonts::body, 14, QFont::DemiBold),
                             QStringLiteral("#8B8F96"), nullptr);
    note->setObjectName(QStringLiteral("GraduationHint"));
    note->setAlignment(Qt::AlignCenter);
    return note;
}

QWidget* AcademyScreen::buildPager() {
    const AcademyProgressState& progress = deps_.progress->state();
    auto* pager = new QWidget;
    pager->setObjectName(QStringLiteral("AcademyPager"));
    auto* row = new QHBoxLayout(pager);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(new PageArrowButton(
        PageArrowButton::Direction::left, shownPart_ > 1,
        [this] {
            haptic(Haptics::Impact::light);
            tick(false);
            showPart(shownPart_ - 1);
        },
        pager));
    for (int part = 1; part <= academy::kParts; ++part) {
        row->addWidget(new PagePill(
            part, part == shownPart_, academy::isPartUnlocked(part, progress),
            [this, part] {
                haptic(Haptics::Impact::light);
                tick(false);
                showPart(part);
            },
            pager));
    }
    row->addWidget(new PageArrowButton(
        PageArrowButton::Direction::right, shownPart_ < academy::kParts,
        [this] { tapRightArrow(); }, pager));
    row->addStretch(1);
    return pager;
}

void AcademyScreen::showPart(int part) {
    shownPart_ = std::clamp(part, 1, academy::kParts);
    rebuildContent();
    path_->jumpToTop();
}

void AcademyScreen::proceed(int part) {
    haptic(Haptics::Impact::medium);
    tick(true);
    showPart(part);
}

void AcademyScreen::tapRightArrow() {
    if (shownPart_ >= academy::kParts) return;
    haptic(Haptics::Impact::medium);
    if (academy::isPartUnlocked(shownPart_ + 1, deps_.progress->state())) {
        tick(true);
        showPart(shownPart_ + 1);
        return;
    }
    fireAndForget(playLockSound(), "Academy");
    SnackBar::show(this, academy::lockedPartMessage(shownPart_), SnackKind::info, 2000);
}

void AcademyScreen::tapNode(const QString& id) {
    haptic(Haptics::Impact::light);
    tick(false);
    if (selected_ && *selected_ == id) {
        selected_.reset();
    } else {
        selected_ = id;
        fullCallout_ = true;
    }
    rebuildContent();
}

void AcademyScreen::scheduleAutoSelection() {
    if (autoSelectionPending_) return;
    const auto& state = deps_.curriculum->state();
    if (!state.curriculum) return;
    const auto target = academy::autoSelectionTarget(*state.curriculum, deps_.progress->state());
    if (!target) return;
    autoSelectionPending_ = true;
    QPointer<AcademyScreen> self(this);
    const academy::SelectionTarget chosen = *target;
    QTimer::singleShot(0, this, [self, chosen] {
        if (!self) return;
        self->autoSelectionPending_ = false;
        if (!self->stillShown() || self->selected_) return;
        self->selected_ = chosen.nodeId;
        self->fullCallout_ = false;
        self->shownPart_ = chosen.part;
        self->rebuildContent();
        self->scrollToNode(chosen.nodeId);
    });
}

void AcademyScreen::scrollToNode(const QString& nodeId) {
    const auto& state = deps_.curriculum->state();
    if (!state.curriculum) return;
    const auto offset = academy::nodeScrollOffset(nodeId, *state.curriculum);
    if (!offset) return;
    QPointer<AcademyScreen> self(this);
    const int target = *offset;
    QTimer::singleShot(0, this, [self, target] {
        if (!self || !self->stillShown() || !self->path_->widget()) return;
        // The path's extent is only known once its new content is laid out.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        self->path_->animateTo(academy::scrollTargetFor(target, self->path_->scrollMaximum()));
    });
}

}  // namespace md
