// The library screen's sections around the shelf: the header with its titles
// and counts, the row of the now-playing and piano cards, and the empty state.
#include "features/library/screens/library_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/theme/app_colors.h"
#include "features/library/data/score_metadata.h"
#include "features/library/screens/library_screen_detail.h"
#include "features/library/widgets/library_decorations.h"
#include "features/library/widgets/promo_cards.h"
#include "shared/widgets/icons.h"

namespace md {

using library_screen_detail::label;
using library_screen_detail::push;

// Builds three sections that rebuild() places in its boxes: a header, the promo row and the empty
// state. Each one makes a fresh widget tree, chooses its arrangement from isNarrow() where the
// width matters, and hands the tree to a box layout that takes it over as parent. In the wide
// layout with records the header also takes in the search bar, sized after the titles are
// measured; in the narrow one the bar is left for rebuild() to pin. The empty state shares the
// shelf's box, so the next rebuild clears either in the same way.
void LibraryScreen::buildHeader(int pieces, int measures, bool hasRecords) {
    auto* header = new QWidget;
    header->setObjectName(isNarrow() ? QStringLiteral("TitleHeader") : QStringLiteral("DesktopHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(label(QStringLiteral("LIBRARY"), 11, QColor::fromRgba(AppColors::slate), true, header, true));
    texts->addWidget(label(QStringLiteral("Your scores"), isNarrow() ? 28 : 34, QColor::fromRgba(AppColors::ink), true, header));
    auto* counts = label(QString::number(pieces) + QStringLiteral(" pieces · ") + QString::number(measures) +
                             QStringLiteral(" measures · synced"),
                         13, QColor::fromRgba(AppColors::slate), false, header);
    counts->setObjectName(QStringLiteral("LibraryCounts"));
    texts->addWidget(counts);
    row->addLayout(texts, 1);
    if (isNarrow()) {
        auto* settings = new QToolButton(header);
        settings->setObjectName(QStringLiteral("SettingsButton"));
        settings->setToolTip(QStringLiteral("Settings"));
        settings->setText(QStringLiteral("⚙"));
        settings->setAutoRaise(true);
        settings->setStyleSheet(QStringLiteral("font-size: 20px; color: #060D18;"));
        connect(settings, &QToolButton::clicked, this, [] { push(QStringLiteral("/settings")); });
        row->addWidget(settings, 0, Qt::AlignTop);
    } else if (hasRecords) {
        // Starts from zero on each build so that a wider title from an earlier header cannot
        // linger. Label hints of 70, 180 and 240 give 240. The search bar joins the header only
        // after this loop, which keeps labels inside it out of the measurement.
        titlesWidth_ = 0;
        for (QLabel* l : header->findChildren<QLabel*>()) {
            // The font size comes from the label's style sheet, which takes effect on polishing;
            // without this the hint could be based on the default font.
            l->ensurePolished();
            titlesWidth_ = std::max(titlesWidth_, l->sizeHint().width());
        }
        // Comes after the loop because titlesWidth_ has to hold the new titles' width by now.
        fitSearchField();
        searchBar_->setParent(header);
        row->addWidget(searchBar_, 0, Qt::AlignBottom);
        // Changing a widget's parent hides it, so the bar has to be shown explicitly.
        searchBar_->show();
    }
    // The field outlives rebuilds, and width limits set for a wide header would stay with it.
    // Lifting both lets it follow the width of the pinned header.
    if (isNarrow()) search_->setMinimumWidth(0), search_->setMaximumWidth(QWIDGETSIZE_MAX);
    headerBox_->addWidget(header);
}

// The now-playing card is optional: it needs a current record and an installed hook. The piano
// card is made in either case and takes the whole row when it is alone.
void LibraryScreen::buildPromoRow(const std::optional<QVariantMap>& current) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("PromoRow"));
    const bool narrow = isNarrow();
    // The tap callback is handed to a card made by a hook, so it checks this guarded pointer
    // instead of relying on the screen still being there.
    QPointer<LibraryScreen> self(this);
    // Captures by reference because it is called only while this function runs; the callback
    // inside it lives longer and therefore holds copies.
    auto makeNowPlaying = [&](bool compact, bool flush) -> QWidget* {
        if (!current || !LibraryHooks::instance().nowPlayingCard) return nullptr;
        // The callback needs its own record, since the optional passed in belongs to the caller.
        const QVariantMap record = *current;
        // A long score opened before its facts are read shows them once they
        // land (a rebuild), as its record card does.
        const QString keyLine = ScoreMetadata::factsReady(record)
                                    ? ScoreMetadata::keyOf(record) + QStringLiteral(" · ") +
                                          QString::number(ScoreMetadata::measuresOf(record)) +
                                          QStringLiteral(" measures")
                                    : QString();
        // With a key of "G major" and 32 measures the line reads "G major · 32 measures"; it is
        // empty while the facts are unread. The row is passed as parent, so the card goes when the
        // row is cleared.
        return LibraryHooks::instance().nowPlayingCard(
            record, keyLine, compact, flush,
            [self, record] {
                if (self) self->openScore(record);
            },
            row);
    };
    auto* piano = new PianoPromoCard(narrow, row);
    connect(piano, &PianoPromoCard::tapped, this, [] { push(QStringLiteral("/piano-mode")); });
    if (narrow) {
        auto* col = new QVBoxLayout(row);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(12);
        if (QWidget* card = makeNowPlaying(true, false)) col->addWidget(card);
        col->addWidget(piano);
    } else {
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(22);
        // The stretches share the width 3 to 2 as far as the cards' size limits allow: a row of
        // 1022 pixels less the gap of 22 leaves 1000, so about 600 and 400.
        if (QWidget* card = makeNowPlaying(false, true)) {
            line->addWidget(card, 3);
            line->addWidget(piano, 2);
        } else {
            line->addWidget(piano, 1);
        }
    }
    promoBox_->addWidget(row);
}

// Used when the store holds no records at all; a search without matches gets its message from
// buildShelf() instead.
void LibraryScreen::buildEmptyState() {
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("EmptyState"));
    // The selector names this one widget, so the border and background do not spread to the labels
    // and buttons inside it.
    card->setStyleSheet(QStringLiteral("#EmptyState { background: #FBF8F1; border: 1px solid #DDD3BA;"
                                       " border-radius: 18px; }"));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(12);
    col->addWidget(new BreathingIcon(card), 0, Qt::AlignHCenter);
    auto* title = label(QStringLiteral("No scores scanned yet"), 20, QColor::fromRgba(AppColors::ink), true, card);
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    auto* text = label(QStringLiteral("Scan or import your first sheet music to begin!"), 14, QColor::fromRgba(AppColors::slate),
                       false, card);
    text->setAlignment(Qt::AlignCenter);
    col->addWidget(text);
    auto* scan = new QPushButton(QStringLiteral("Scan Now"), card);
    scan->setObjectName(QStringLiteral("ScanNow"));
    scan->setIcon(makeIcon(Icon::camera, QColor::fromRgba(AppColors::paper), 18));
    scan->setIconSize(QSize(18, 18));
    scan->setMinimumHeight(44);
    scan->setStyleSheet(QStringLiteral("QPushButton { background: #0A1422; color: #FBF8F1; border-radius: 12px;"
                                       " font-weight: 700; }"));
    connect(scan, &QPushButton::clicked, this, [] { push(QStringLiteral("/scan")); });
    col->addWidget(scan);
    // Kept in a member, unlike the scan button, because setImporting() switches it on and off
    // while an import runs.
    emptyImportButton_ = new QPushButton(QStringLiteral("Import"), card);
    emptyImportButton_->setObjectName(QStringLiteral("EmptyImport"));
    emptyImportButton_->setIcon(makeIcon(Icon::file, QColor::fromRgba(AppColors::ink), 18));
    emptyImportButton_->setIconSize(QSize(18, 18));
    emptyImportButton_->setMinimumHeight(44);
    emptyImportButton_->setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; color: #060D18; border: 1px solid #0A1422;"
        " border-radius: 12px; font-weight: 700; } QPushButton:disabled { color: #5C6470; border-color: #DDD3BA; }"));
    // A rebuild can happen during an import, and the new button must then start disabled to match
    // the import under way.
    emptyImportButton_->setEnabled(!isImporting_);
    connect(emptyImportButton_, &QPushButton::clicked, this, &LibraryScreen::showImportSheet);
    col->addWidget(emptyImportButton_);
    shelfBox_->addWidget(card);
}

}  // namespace md
