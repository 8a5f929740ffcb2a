// The library screen's list: rebuilt from the store and the current score,
// keeping the search field's typing and the focused card, the shelf of record
// cards under their category chips, their "NOW" marks and the practice card.
#include "features/library/screens/library_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/theme/app_colors.h"
#include "features/library/data/record_filter.h"
#include "features/library/data/score_metadata.h"
#include "features/library/screens/library_screen_detail.h"
#include "features/library/widgets/promo_cards.h"
#include "features/library/widgets/record_card.h"
#include "features/omr/providers/omr_notifier.h"
#include "hive/hive_service.h"
#include "shared/widgets/horizontal_strip.h"

namespace md {

namespace {
// Redraws the screen by throwing its sections away and making them anew, rather than by patching
// widgets. rebuild() reads the stored records, picks the current one, empties the section layouts
// with clearLayout(), then fills header, promo row, shelf or empty state, and practice card in
// that order. The search bar is long-lived, so it has to leave its old parent before that parent
// is cleared. current_ is set by rebuild() and read by isPlayingRecord(), which lets
// refreshNowMarks() update the cards in place between rebuilds.
void clearLayout(QLayout* layout, QWidget* keep = nullptr) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            if (w == keep) {
                // The kept widget leaves the layout hidden but alive, so whoever places it again
                // must also show it.
                w->hide();
            } else {
                // Deletion waits for the event loop because a rebuild can start from a click on a
                // chip that is itself being cleared; deleting it at once would destroy the sender
                // inside its own signal. Hiding it keeps the old widget off the screen until then.
                w->deleteLater();
                w->hide();
            }
        } else if (QLayout* inner = item->layout()) {
            // A nested layout does not own the widgets it arranges, so they are cleared here
            // before the inner layout itself is deleted as an item below.
            clearLayout(inner, keep);
        }
        delete item;
    }
}
}  // namespace

using library_screen_detail::kPinnedHeight;
using library_screen_detail::label;
using library_screen_detail::push;

// The choice is stored first because the new chips take their checked state, and the shelf its
// filter, from selectedCategory_.
void LibraryScreen::selectCategory(const QString& category) {
    selectedCategory_ = category;
    rebuild();
}

// Cards from the previous shelf stay children of the screen until their deferred deletion, so the
// visibility test is what leaves them out. Sorting by x() gives left-to-right order; the positions
// are comparable because the cards of one shelf share one strip as parent.
QList<RecordCard*> LibraryScreen::shownCards() const {
    QList<RecordCard*> out;
    for (RecordCard* c : findChildren<RecordCard*>())
        if (c->isVisibleTo(this)) out.append(c);
    std::sort(out.begin(), out.end(), [](RecordCard* a, RecordCard* b) { return a->x() < b->x(); });
    return out;
}

void LibraryScreen::rebuild() {
    const QList<QVariantMap> all = HiveService::instance().getAllScans();
    int measures = 0;
    // A long score still being read counts once its facts land (a rebuild).
    for (const QVariantMap& r : all)
        if (ScoreMetadata::factsReady(r)) measures += ScoreMetadata::measuresOf(r);
    // Stays empty when there is no result or no stored record matches it. A match on either id or
    // hash is enough, and the first match in stored order wins, so of two records with the same
    // hash the earlier one can be taken.
    std::optional<QVariantMap> current;
    const OmrState& st = OmrNotifier::instance().state();
    if (st.result) {
        for (const QVariantMap& r : all) {
            if ((st.result->id && r.value(QStringLiteral("id")).toString() == *st.result->id) ||
                (st.result->hash && r.value(QStringLiteral("hash")).toString() == *st.result->hash)) {
                current = r;
                break;
            }
        }
    }
    current_ = current;
    const bool narrow = isNarrow();
    builtNarrow_ = narrow;
    builtRoomy_ = window()->width() >= 960;
    const bool hasRecords = !all.isEmpty();

    // The card the keyboard was on is made anew: the new one takes the focus.
    QString focusedCard;
    if (auto* card = qobject_cast<RecordCard*>(QApplication::focusWidget());
        card && isAncestorOf(card))
        focusedCard = card->record().value(QStringLiteral("id")).toString();
    // The search bar outlives the rebuilt sections: take it out first. Hiding
    // it drops the keyboard focus, which the user typing in it must keep.
    const bool typing = search_->hasFocus();
    // Caret and selection are read before the bar is hidden and moved, while they still describe
    // what the user was doing.
    const int caret = search_->cursorPosition();
    const int selStart = search_->selectionStart();
    const int selLength = search_->selectionLength();
    searchBar_->hide();
    // Moving the bar up to the screen takes it out of the old header, whose deletion would
    // otherwise take the bar with it.
    searchBar_->setParent(this);
    clearLayout(headerBox_, searchBar_);
    clearLayout(searchSlot_, searchBar_);
    clearLayout(promoBox_);
    clearLayout(shelfBox_);
    // The button belonged to the shelf box just cleared. setImporting() tests this pointer, so it
    // must be null until buildEmptyState() makes another.
    emptyImportButton_ = nullptr;
    buildHeader(int(all.size()), measures, hasRecords);
    if (hasRecords) buildPromoRow(current);
    if (hasRecords && narrow) {
        // In the narrow layout the bar lives in pinned_, outside the scrolled sections. This blank
        // slot reserves the same 66 pixels in their flow, and the event filter lets the screen
        // follow what happens to it.
        auto* slot = new QWidget;
        slot->setObjectName(QStringLiteral("PinnedHeaderSlot"));
        slot->setFixedHeight(kPinnedHeight);
        slot->installEventFilter(this);
        pinSlot_ = slot;
        searchSlot_->addWidget(slot);
        searchBar_->setParent(pinned_);
        pinned_->layout()->addWidget(searchBar_);
        searchBar_->show();
    }
    pinned_->setVisible(hasRecords && narrow);
    placePinnedHeader();
    shortcutBadge_->setVisible(!narrow);
    if (!hasRecords) searchBar_->hide();
    if (hasRecords) {
        buildShelf(all);
    } else {
        buildEmptyState();
    }
    rebuildPractice();
    bottomSpace_->setFixedHeight(narrow ? 140 : 60);
    // The new card is not shown until its layout has had a turn of the event loop, so focusing
    // waits for that. The id is captured rather than the card, since the old card is on its way
    // out.
    if (!focusedCard.isEmpty())
        QTimer::singleShot(0, this, [this, focusedCard] { focusCard(focusedCard); });
    if (typing && !searchBar_->isHidden()) {
        // New sections are shown by their layouts on the next turn; the
        // field's own must be up now for it to take the focus back.
        for (QWidget* w = searchBar_->parentWidget(); w && w != this; w = w->parentWidget()) w->show();
        search_->setFocus(Qt::OtherFocusReason);
        // Without a selection the start is -1 and the length 0, so the caret is restored by
        // itself: a caret at 2 in "bach" returns to 2.
        if (selLength > 0) {
            search_->setSelection(selStart, selLength);
        } else {
            search_->setCursorPosition(caret);
        }
    }
}

// The chips are built before the filter is applied, so they remain when nothing matches and the
// user can pick another category. A record has to pass the typed query and the chosen category
// together.
void LibraryScreen::buildShelf(const QList<QVariantMap>& all) {
    shelfBox_->addWidget(label(QStringLiteral("BookMark"), 20, QColor::fromRgba(AppColors::ink), true, nullptr));
    auto* chipsScroll = new HorizontalStrip;
    chipsScroll->setFixedHeight(36 + 12);
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("CategoryChips"));
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    for (const QString& category : libraryCategories()) {
        QToolButton* chip = togglePill(QStringLiteral("Chip_") + category, category, chips);
        chip->setFixedHeight(32);
        chip->setChecked(category == selectedCategory_);
        connect(chip, &QToolButton::clicked, this, [this, category] { selectCategory(category); });
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    chipsScroll->setWidget(chips);
    shelfBox_->addWidget(chipsScroll);

    QList<QVariantMap> shown;
    for (const QVariantMap& r : all)
        if (recordMatches(r, searchQuery_, selectedCategory_, all)) shown.append(r);
    if (shown.isEmpty()) {
        auto* none = label(QStringLiteral("No bookmarks match your search or filter."), 14, QColor::fromRgba(AppColors::slate),
                           false, nullptr);
        none->setObjectName(QStringLiteral("NoMatches"));
        none->setAlignment(Qt::AlignCenter);
        shelfBox_->addWidget(none);
        return;
    }
    auto* shelfScroll = new HorizontalStrip;
    shelfScroll->setObjectName(QStringLiteral("Shelf"));
    shelfScroll->setFixedHeight(236 + 14);
    auto* strip = new QWidget;
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(0, 0, 0, 0);
    stripRow->setSpacing(12);
    const bool wide = !isNarrow();
    for (const QVariantMap& r : shown) {
        auto* card = new RecordCard(r, wide, strip);
        // The handlers hold their own copy of the record, because the list they were built from is
        // gone once rebuild() returns.
        connect(card, &RecordCard::tapped, this, [this, r] { openScore(r); });
        connect(card, &RecordCard::longPressed, this, [this, r] { showContextSheet(r); });
        connect(card, &RecordCard::menuChosen, this, [this, r](const QString& action) {
            if (action == QStringLiteral("rename")) showRenameDialog(r);
            if (action == QStringLiteral("export")) showExportSheet(r);
            if (action == QStringLiteral("delete")) confirmDelete(r.value(QStringLiteral("id")).toString());
        });
        card->setNow(isPlayingRecord(r));
        stripRow->addWidget(card);
    }
    stripRow->addStretch(1);
    shelfScroll->setWidget(strip);
    shelfBox_->addWidget(shelfScroll);
}

// Needs both a current record and a playing hook that reports true. rebuild() may have found the
// current record by hash, but cards are compared by id, so a second record with the same hash and
// another id gets no mark.
bool LibraryScreen::isPlayingRecord(const QVariantMap& record) const {
    const auto& playing = LibraryHooks::instance().playing;
    if (!current_ || !playing || !playing->state()) return false;
    return record.value(QStringLiteral("id")) == current_->value(QStringLiteral("id"));
}

// Touches the existing cards without a rebuild, so focus and scrolling are left alone. It relies
// on current_ as the last rebuild() left it.
void LibraryScreen::refreshNowMarks() {
    for (RecordCard* card : findChildren<RecordCard*>()) card->setNow(isPlayingRecord(card->record()));
}

void LibraryScreen::rebuildPractice() {
    // Clearing comes before the hook test, so a card made earlier also goes away once a catalogue
    // section is installed.
    clearLayout(practiceBox_);
    // The catalogue section places the practice card between its chips and songs.
    if (LibraryHooks::instance().catalogSection) return;
    const int streak = LibraryHooks::instance().practiceStreak ? LibraryHooks::instance().practiceStreak() : 0;
    auto* card = new PracticePromoCard(streak);
    connect(card, &PracticePromoCard::tapped, this, [] { push(QStringLiteral("/practice")); });
    practiceBox_->addWidget(card);
}

}  // namespace md
