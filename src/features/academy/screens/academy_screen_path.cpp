// The academy screen's path: the curriculum's state as loading, failure or the
// sections of the part shown with their nodes, the footer card and the pager,
// and moving between parts and nodes.
#include "features/academy/screens/academy_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/theme/app_fonts.h"
#include "features/academy/data/academy_path_rules.h"
#include "features/academy/widgets/academy_cards.h"
#include "features/academy/widgets/academy_node_item.h"
#include "features/academy/widgets/academy_pager.h"
#include "features/academy/widgets/academy_path_view.h"
#include "features/academy/widgets/academy_text.h"
#include "features/playback/lock_sound.h"
#include "network/server_not_set_up.h"
#include "shared/widgets/snack_bar.h"

namespace md {

// Brings the screen in line with the curriculum and progress. The path is built anew rather than
// patched, so code that changes selected_, fullCallout_ or shownPart_ must call this for the
// change to show.
void AcademyScreen::rebuildContent() {
    const AcademyCurriculumState& state = deps_.curriculum->state();
    // Done before the switch because loading and failure return early, and the stats have to be
    // current in those states too.
    rebuildStats();
    switch (state.kind) {
        case AcademyCurriculumState::Kind::idle:
        case AcademyCurriculumState::Kind::loading:
            contentKind_ = ContentKind::loading;
            contentStack_->setCurrentWidget(loadingView_);
            return;
        case AcademyCurriculumState::Kind::failed:
            contentKind_ = ContentKind::failed;
            // The footer and pager belong to the path, so their accessors report null while the
            // failure view is up.
            footer_ = nullptr;
            pager_ = nullptr;
            failedMessage_->setText(
                state.serverNotSetUp
                    ? serverNotSetUpMessage()
                    : QStringLiteral("Failed to load curriculum. Please try again."));
            // Another try is offered after a failed load, but not when no server is set up.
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
    // Runs whenever a rebuild with data finds nothing selected, which includes the rebuild after a
    // tap has cleared the selection.
    if (!selected_) scheduleAutoSelection();
}

// Builds a fresh column for shownPart_, with a pinned group per section and then the footer and
// pager, and hands it to the path view. The footer_ and pager_ members are repointed to the new
// widgets on the way.
QWidget* AcademyScreen::buildData(const AcademyCurriculum& curriculum) {
    const AcademyProgressState& progress = deps_.progress->state();
    const int reached = academy::reachedSection(curriculum, progress);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("AcademyPathContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 18, 16, 100);
    column->setSpacing(0);
    std::vector<PinnedSectionGroup*> groups;
    // Counts on across the sections of the part: if the first section has three nodes, they take 0
    // to 2 and the next section starts at 3. Another part starts at 0 again.
    int position = 0;
    for (const AcademySection* section : academy::sectionsOfPart(curriculum, shownPart_)) {
        const bool locked = academy::isSectionLocked(section->index, reached);
        const int index = section->index;
        // Stays empty for an open section, so its banner has nothing to jump to.
        std::function<void()> jump;
        if (locked) {
            jump = [this, index] {
                haptic(Haptics::Impact::medium);
                tick(true);
                // The test-out is that of the section before: the banner of section 5 offers
                // section 4, as a tap on one of its locked nodes does.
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
            // One flag serves the whole path, so each node gets the same value whether it is
            // selected or not.
            view.fullCallout = fullCallout_;
            AcademyNodeItemActions actions;
            const QString id = node.id;
            actions.select = [this, id] { tapNode(id); };
            // The node is captured by value, because the loop variable refers into the curriculum
            // and the handler runs long after the loop.
            actions.lockedTap = [this, node] { lockedNodeAction(node); };
            actions.startLesson = [this, node] {
                haptic(Haptics::Impact::medium);
                tick(true);
                fireAndForget(startLesson(node), "Academy");
            };
            actions.expand = [this] {
                haptic(Haptics::Impact::medium);
                tick(true);
                // Only the flag changes; the selection stays, so the rebuild brings the same node
                // back with its full callout.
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
    // Handed over last, when the column is complete. The groups are children of content, so these
    // pointers are good only as long as it lives.
    path_->setContent(content, std::move(groups));
    return content;
}

// Parts 1 and 2 end with a card for the next part, open or locked; the last part ends with the
// graduation card or a hint. The widget comes back without a parent and buildData adopts it.
QWidget* AcademyScreen::buildFooter(const AcademyCurriculum&) {
    const AcademyProgressState& progress = deps_.progress->state();
    if (shownPart_ == 1 || shownPart_ == 2) {
        const int next = shownPart_ + 1;
        // Here next can only be 2 or 3, so a choice between two texts covers it.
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
        // A part has eight sections, so part 1 names section 8 and part 2 names section 16, the
        // last ones before the next part.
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

// Built again with each rebuild, so the pills and arrows take the shown part and the locks as
// fixed values and need no updating.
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
    // Each pill is given its lock state here, because the handler goes to showPart, which does not
    // look at locks.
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
    // Goes through tapRightArrow rather than showPart, so that a locked next part gets the lock
    // sound and a message.
    row->addWidget(new PageArrowButton(
        PageArrowButton::Direction::right, shownPart_ < academy::kParts,
        [this] { tapRightArrow(); }, pager));
    row->addStretch(1);
    return pager;
}

// Clamps the number, so 0 becomes 1 and anything above the last part becomes the last. Whether the
// part is unlocked is for the caller to check. The selection is kept, and the jump comes after the
// rebuild so that it acts on the new content.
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

// Does nothing on the last part. On part 1 it tests part 2: if that is open the path moves there,
// otherwise part 1 stays and the message is looked up by the part shown, not by the locked one.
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

// A tap on the selected node clears the selection, and a tap on another moves it there.
void AcademyScreen::tapNode(const QString& id) {
    haptic(Haptics::Impact::light);
    tick(false);
    if (selected_ && *selected_ == id) {
        selected_.reset();
    } else {
        selected_ = id;
        // A tapped node opens its full callout at once, while auto-selection starts with the
        // preview.
        fullCallout_ = true;
    }
    rebuildContent();
}

// Picks the node to open with when none is selected. The choice is applied from a zero timer
// because rebuildContent calls this and the callback rebuilds in turn; done directly, one rebuild
// would run inside another.
void AcademyScreen::scheduleAutoSelection() {
    // Several rebuilds can happen before the timer fires, and the flag keeps them to a single
    // selection.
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
        // Reset before the early return below; otherwise the flag would stay set and block later
        // auto-selections.
        self->autoSelectionPending_ = false;
        // A node the learner tapped in the meantime wins over the automatic choice.
        if (!self->stillShown() || self->selected_) return;
        self->selected_ = chosen.nodeId;
        self->fullCallout_ = false;
        // Nodes exist only for the part shown, so the part must be switched before the rebuild for
        // the chosen node to appear.
        self->shownPart_ = chosen.part;
        self->rebuildContent();
        self->scrollToNode(chosen.nodeId);
    });
}

// Works the offset out from the curriculum rather than from widgets, and leaves the scrolling to a
// later turn of the event loop. Without a curriculum or an offset for the node the path stays
// where it is.
void AcademyScreen::scrollToNode(const QString& nodeId) {
    const auto& state = deps_.curriculum->state();
    if (!state.curriculum) return;
    const auto offset = academy::nodeScrollOffset(nodeId, *state.curriculum);
    if (!offset) return;
    QPointer<AcademyScreen> self(this);
    const int target = *offset;
    QTimer::singleShot(0, this, [self, target] {
        // Things may have changed since the call, so the screen, its visibility and the path's
        // content are tested again here.
        if (!self || !self->stillShown() || !self->path_->widget()) return;
        // The path's extent is only known once its new content is laid out.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The maximum has to be read after the layout requests have been sent, or the target would
        // be fitted to an outdated height.
        self->path_->animateTo(academy::scrollTargetFor(target, self->path_->scrollMaximum()));
    });
}

}  // namespace md
