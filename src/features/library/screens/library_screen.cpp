#include "features/library/screens/library_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "core/log.h"
#include "core/theme/app_colors.h"
#include "features/library/data/import_service.h"
#include "features/library/data/record_filter.h"
#include "features/library/data/score_metadata.h"
#include "features/library/widgets/library_decorations.h"
#include "features/library/widgets/promo_cards.h"
#include "features/library/widgets/record_card.h"
#include "features/library/widgets/sheet.h"
#include "features/library/widgets/window_dialog.h"
#include "features/omr/providers/omr_notifier.h"
#include "hive/hive_service.h"
#include "routing/app_router.h"
#include "shared/widgets/horizontal_strip.h"
#include "shared/widgets/icons.h"
#include "shared/widgets/outside_text.h"
#include "shared/widgets/snack_bar.h"

namespace md {
namespace {
const QString kGridPref = QStringLiteral("library_view_grid");
const QString kLog = QStringLiteral("Library");
constexpr int kPinnedHeight = 66;

struct FormatTile {
    ExportFormat format;
    const char* title;
    const char* subtitle;
};
const FormatTile kFormats[] = {
    {ExportFormat::musicXml, "MusicXML", ".musicxml"}, {ExportFormat::midi, "MIDI", ".mid"},
    {ExportFormat::image, "Image", ".jpg"},            {ExportFormat::pdf, "PDF", ".pdf"},
    {ExportFormat::audio, "Audio (WAV)", ".wav"},
};

void clearLayout(QLayout* layout, QWidget* keep = nullptr) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            if (w == keep) {
                w->hide();
            } else {
                w->deleteLater();
                w->hide();
            }
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner, keep);
        }
        delete item;
    }
}

QLabel* label(const QString& text, int px, const QColor& colour, bool bold, QWidget* parent,
              bool mono = false) {
    auto* l = new QLabel(parent);
    setOutsideText(l, text);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; %3 %4")
                         .arg(colour.name())
                         .arg(px)
                         .arg(bold ? QStringLiteral("font-weight: 700;") : QString(),
                              mono ? QStringLiteral("font-family: monospace; letter-spacing: 2px;")
                                   : QString()));
    return l;
}

QToolButton* pill(const QString& objectName, const QString& text, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setText(text);
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid #DDD3BA; border-radius: 14px; padding: 5px 12px;"
        " color: #5C6470; background: transparent; }"
        "QToolButton:checked { background: #0A1422; color: #FBF8F1; border-color: #0A1422; }"));
    return b;
}

void push(const QString& route) {
    Task<QVariant> pushing = AppRouter::instance().pushNamed(route);
    Q_UNUSED(pushing);
}
}  // namespace

LibraryActions LibraryActions::defaults() {
    LibraryActions a;
    a.renameScan = [](QString id, QString title) {
        return HiveService::instance().updateScanTitle(std::move(id), std::move(title));
    };
    a.deleteScan = [](QString id) { return HiveService::instance().deleteScan(std::move(id)); };
    a.pickAndImport = [] { return ImportService::pickAndImport(); };
    return a;
}

QWidget* LibraryScreen::create(const QVariant&, QWidget* parent) { return new LibraryScreen({}, parent); }

QWidget* LibraryScreen::createWithSlug(const QVariant& routeArguments, QWidget* parent) {
    QString slug;
    if (routeArguments.typeId() == QMetaType::QVariantMap) {
        const QVariant s = routeArguments.toMap().value(QStringLiteral("slug"));
        if (s.typeId() == QMetaType::QString) slug = s.toString();
    }
    return new LibraryScreen(slug, parent);
}

LibraryScreen::LibraryScreen(QString initialSlug, QWidget* parent)
    : QWidget(parent), initialSlug_(std::move(initialSlug)), actions_(LibraryActions::defaults()) {
    setObjectName(QStringLiteral("LibraryScreen"));
    isGrid_ = HiveService::instance().getPrefOr<bool>(kGridPref, true);
    searchDebounce_.setSingleShot(true);
    searchDebounce_.setInterval(350);
    connect(&searchDebounce_, &QTimer::timeout, this, &LibraryScreen::handOverSearch);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: #F3EFE6; }"));
    outer->addWidget(scroll_);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 0);
    column->setSpacing(16);
    headerBox_ = new QVBoxLayout;
    promoBox_ = new QVBoxLayout;
    searchSlot_ = new QVBoxLayout;
    shelfBox_ = new QVBoxLayout;
    practiceBox_ = new QVBoxLayout;
    column->addLayout(headerBox_);
    column->addLayout(promoBox_);
    column->addLayout(searchSlot_);
    column->addLayout(shelfBox_);
    column->addWidget(label(QStringLiteral("Discover"), 20, QColor::fromRgba(AppColors::ink), true, content));
    if (LibraryHooks::instance().catalogSection) {
        column->addWidget(LibraryHooks::instance().catalogSection(this));
    } else {
        auto* none = label(QStringLiteral("No scores found."), 14, QColor::fromRgba(AppColors::slate), false, content);
        none->setObjectName(QStringLiteral("CatalogEmpty"));
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
    }
    column->addLayout(practiceBox_);
    bottomSpace_ = new QWidget(content);
    column->addWidget(bottomSpace_);
    column->addStretch(1);
    scroll_->setWidget(content);

    searchBar_ = makeSearchBar();
    // The narrow layout's header of the search field and the toggle: its slot
    // scrolls with the records, and the header stops at the top edge.
    pinned_ = new QWidget(this);
    pinned_->setObjectName(QStringLiteral("PinnedHeader"));
    pinned_->setAttribute(Qt::WA_StyledBackground);
    pinned_->setStyleSheet(QStringLiteral("#PinnedHeader { background: #F3EFE6; }"));
    auto* pinnedRow = new QVBoxLayout(pinned_);
    pinnedRow->setContentsMargins(24, 13, 24, 13);
    pinned_->hide();
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &LibraryScreen::placePinnedHeader);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ImportProgress"));
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(3);
    progress_->setStyleSheet(QStringLiteral("QProgressBar { border: 0; background: transparent; }"
                                            "QProgressBar::chunk { background: #F3C969; }"));
    progress_->hide();

    connect(HiveService::instance().scansListenable(), &ScansListenable::changed, this,
            &LibraryScreen::rebuild);
    connect(&OmrNotifier::instance(), &NotifierBase::changed, this, &LibraryScreen::rebuild);
    if (const auto& playing = LibraryHooks::instance().playing)
        connect(playing.get(), &NotifierBase::changed, this, &LibraryScreen::refreshNowMarks);
    rebuild();
    // Opening an initial catalogue slug belongs to the catalogue section.
}

LibraryScreen::~LibraryScreen() = default;

bool LibraryScreen::isNarrow() const { return window()->width() < 720; }

QWidget* LibraryScreen::makeSearchBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("SearchBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    search_ = new QLineEdit(bar);
    search_->setObjectName(QStringLiteral("LibrarySearch"));
    search_->setPlaceholderText(QStringLiteral("Search title, composer, key…"));
    search_->setMinimumHeight(40);
    search_->setStyleSheet(QStringLiteral(
        "QLineEdit { background: #FBF8F1; border: 1px solid #DDD3BA; border-radius: 12px;"
        " padding: 0 12px; color: #060D18; font-size: 14px; }"));
    QPixmap glass(16, 16);
    glass.fill(Qt::transparent);
    {
        QPainter p(&glass);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(AppColors::slate), 1.8));
        p.drawEllipse(QPointF(7, 7), 4.5, 4.5);
        p.drawLine(QPointF(10.5, 10.5), QPointF(14, 14));
    }
    search_->addAction(QIcon(glass), QLineEdit::LeadingPosition);
    row->addWidget(search_, 1);
    auto* badge = label(QStringLiteral("⌘K"), 11, QColor::fromRgba(AppColors::slate), true, bar, true);
    badge->setObjectName(QStringLiteral("ShortcutBadge"));
    shortcutBadge_ = badge;
    row->addWidget(badge);
    listPill_ = pill(QStringLiteral("ListToggle"), QStringLiteral("☰ List"), bar);
    gridPill_ = pill(QStringLiteral("GridToggle"), QStringLiteral("▦ Grid"), bar);
    listPill_->setToolTip(QStringLiteral("List"));
    gridPill_->setToolTip(QStringLiteral("Grid"));
    row->addWidget(listPill_);
    row->addWidget(gridPill_);
    listPill_->setChecked(!isGrid_);
    gridPill_->setChecked(isGrid_);
    connect(listPill_, &QToolButton::clicked, this, [this] { setGrid(false); });
    connect(gridPill_, &QToolButton::clicked, this, [this] { setGrid(true); });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        searchQuery_ = text;
        searchDebounce_.start();
        rebuild();
    });
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        searchDebounce_.stop();
        handOverSearch();
    });
    return bar;
}

void LibraryScreen::handOverSearch() { Q_EMIT catalogSearchRequested(searchQuery_.trimmed()); }

void LibraryScreen::setGrid(bool grid) {
    listPill_->setChecked(!isGrid_);
    gridPill_->setChecked(isGrid_);
    if (grid == isGrid_) return;
    isGrid_ = grid;
    listPill_->setChecked(!isGrid_);
    gridPill_->setChecked(isGrid_);
    fireAndForget(HiveService::instance().setPref(kGridPref, grid), "Library");
    Q_EMIT gridChanged(grid);
}

void LibraryScreen::selectCategory(const QString& category) {
    selectedCategory_ = category;
    rebuild();
}

QList<RecordCard*> LibraryScreen::shownCards() const {
    QList<RecordCard*> out;
    for (RecordCard* c : findChildren<RecordCard*>())
        if (c->isVisibleTo(this)) out.append(c);
    std::sort(out.begin(), out.end(), [](RecordCard* a, RecordCard* b) { return a->x() < b->x(); });
    return out;
}

void LibraryScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const bool roomy = window()->width() >= 960;
    if (builtNarrow_ != isNarrow() || builtRoomy_ != roomy) rebuild();
    fitSearchField();
    progress_->setGeometry(0, 0, width(), 3);
    progress_->raise();
    placePinnedHeader();
}

bool LibraryScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pinSlot_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                event->type() == QEvent::Show))
        placePinnedHeader();
    return QWidget::eventFilter(watched, event);
}

void LibraryScreen::placePinnedHeader() {
    if (!pinned_->isVisibleTo(this) || !pinSlot_) return;
    const QRect area = scroll_->viewport()->geometry().translated(scroll_->pos());
    const int slotTop = pinSlot_->mapTo(this, QPoint(0, 0)).y();
    pinned_->setGeometry(area.left(), std::max(area.top(), slotTop), area.width(), kPinnedHeight);
    pinned_->raise();
    progress_->raise();
}

void LibraryScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppColors::cream));
}

void LibraryScreen::rebuild() {
    const QList<QVariantMap> all = HiveService::instance().getAllScans();
    int measures = 0;
    for (const QVariantMap& r : all) measures += ScoreMetadata::measuresOf(r);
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
    const int caret = search_->cursorPosition();
    const int selStart = search_->selectionStart();
    const int selLength = search_->selectionLength();
    searchBar_->hide();
    searchBar_->setParent(this);
    clearLayout(headerBox_, searchBar_);
    clearLayout(searchSlot_, searchBar_);
    clearLayout(promoBox_);
    clearLayout(shelfBox_);
    emptyImportButton_ = nullptr;
    buildHeader(int(all.size()), measures, hasRecords);
    if (hasRecords) buildPromoRow(current);
    if (hasRecords && narrow) {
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
    if (!focusedCard.isEmpty())
        QTimer::singleShot(0, this, [this, focusedCard] { focusCard(focusedCard); });
    if (typing && !searchBar_->isHidden()) {
        // New sections are shown by their layouts on the next turn; the
        // field's own must be up now for it to take the focus back.
        for (QWidget* w = searchBar_->parentWidget(); w && w != this; w = w->parentWidget()) w->show();
        search_->setFocus(Qt::OtherFocusReason);
        if (selLength > 0) {
            search_->setSelection(selStart, selLength);
        } else {
            search_->setCursorPosition(caret);
        }
    }
}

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
        titlesWidth_ = 0;
        for (QLabel* l : header->findChildren<QLabel*>()) {
            l->ensurePolished();
            titlesWidth_ = std::max(titlesWidth_, l->sizeHint().width());
        }
        fitSearchField();
        searchBar_->setParent(header);
        row->addWidget(searchBar_, 0, Qt::AlignBottom);
        searchBar_->show();
    }
    if (isNarrow()) search_->setMinimumWidth(0), search_->setMaximumWidth(QWIDGETSIZE_MAX);
    headerBox_->addWidget(header);
}

void LibraryScreen::fitSearchField() {
    if (isNarrow() || titlesWidth_ <= 0) return;
    // 360 wide, narrower only where the titles would not fit beside it (a
    // compact sidebar on a small window).
    search_->setFixedWidth(360);
    searchBar_->ensurePolished();
    const int besides = searchBar_->sizeHint().width() - 360;
    const int room = width() - 48 - 12 - titlesWidth_ - besides;
    search_->setFixedWidth(std::clamp(room, 160, 360));
}

void LibraryScreen::buildPromoRow(const std::optional<QVariantMap>& current) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("PromoRow"));
    const bool narrow = isNarrow();
    QPointer<LibraryScreen> self(this);
    auto makeNowPlaying = [&](bool compact, bool flush) -> QWidget* {
        if (!current || !LibraryHooks::instance().nowPlayingCard) return nullptr;
        const QVariantMap record = *current;
        return LibraryHooks::instance().nowPlayingCard(
            record, compact, flush, [self, record] { if (self) self->openScore(record); }, row);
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
        if (QWidget* card = makeNowPlaying(false, true)) {
            line->addWidget(card, 3);
            line->addWidget(piano, 2);
        } else {
            line->addWidget(piano, 1);
        }
    }
    promoBox_->addWidget(row);
}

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
        QToolButton* chip = pill(QStringLiteral("Chip_") + category, category, chips);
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

bool LibraryScreen::isPlayingRecord(const QVariantMap& record) const {
    const auto& playing = LibraryHooks::instance().playing;
    if (!current_ || !playing || !playing->state()) return false;
    return record.value(QStringLiteral("id")) == current_->value(QStringLiteral("id"));
}

void LibraryScreen::refreshNowMarks() {
    for (RecordCard* card : findChildren<RecordCard*>()) card->setNow(isPlayingRecord(card->record()));
}

void LibraryScreen::buildEmptyState() {
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("EmptyState"));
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
    emptyImportButton_ = new QPushButton(QStringLiteral("Import"), card);
    emptyImportButton_->setObjectName(QStringLiteral("EmptyImport"));
    emptyImportButton_->setIcon(makeIcon(Icon::file, QColor::fromRgba(AppColors::ink), 18));
    emptyImportButton_->setIconSize(QSize(18, 18));
    emptyImportButton_->setMinimumHeight(44);
    emptyImportButton_->setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; color: #060D18; border: 1px solid #0A1422;"
        " border-radius: 12px; font-weight: 700; } QPushButton:disabled { color: #5C6470; border-color: #DDD3BA; }"));
    emptyImportButton_->setEnabled(!isImporting_);
    connect(emptyImportButton_, &QPushButton::clicked, this, &LibraryScreen::showImportSheet);
    col->addWidget(emptyImportButton_);
    shelfBox_->addWidget(card);
}

void LibraryScreen::rebuildPractice() {
    clearLayout(practiceBox_);
    // The catalogue section places the practice card between its chips and songs.
    if (LibraryHooks::instance().catalogSection) return;
    const int streak = LibraryHooks::instance().practiceStreak ? LibraryHooks::instance().practiceStreak() : 0;
    auto* card = new PracticePromoCard(streak);
    connect(card, &PracticePromoCard::tapped, this, [] { push(QStringLiteral("/practice")); });
    practiceBox_->addWidget(card);
}

void LibraryScreen::openScore(const QVariantMap& record) {
    const QString id = record.value(QStringLiteral("id")).toString();
    OmrNotifier::instance().setResult(OmrResult{record.value(QStringLiteral("musicXml")).toString(),
                                                OmrProvider::cache, 0,
                                                record.value(QStringLiteral("hash")).toString(), id});
    push(QStringLiteral("/score?id=") + QString::fromLatin1(QUrl::toPercentEncoding(id, "!*'()")));
}

void LibraryScreen::showContextSheet(const QVariantMap& record) {
    auto* sheet = new Sheet(QStringLiteral("ContextSheet"), ScoreMetadata::displayTitle(record),
                            this, Sheet::Kind::menu);
    QPointer<LibraryScreen> self(this);
    auto then = [sheet, self](std::function<void(LibraryScreen*)> action) {
        return [sheet, self, action] {
            sheet->close();
            if (self) action(self);
        };
    };
    connect(sheet->addTile(QStringLiteral("Rename"), {}), &QPushButton::clicked, sheet,
            then([record](LibraryScreen* s) { s->showRenameDialog(record); }));
    connect(sheet->addTile(QStringLiteral("Export"), {}), &QPushButton::clicked, sheet,
            then([record](LibraryScreen* s) { s->showExportSheet(record); }));
    connect(sheet->addTile(QStringLiteral("Delete"), {}, true), &QPushButton::clicked, sheet,
            then([record](LibraryScreen* s) { s->confirmDelete(record.value(QStringLiteral("id")).toString()); }));
    sheet->open();
}

void LibraryScreen::showRenameDialog(const QVariantMap& record) {
    const QString id = record.value(QStringLiteral("id")).toString();
    const QString title = ScoreMetadata::displayTitle(record);
    auto fill = [title](WindowDialogParts& parts, std::function<void(QVariant)>) {
        auto* field = new QLineEdit(title, parts.content);
        field->setObjectName(QStringLiteral("RenameField"));
        field->setPlaceholderText(QStringLiteral("Enter a name"));
        parts.body->addWidget(field);
        parts.value = [field = QPointer<QLineEdit>(field)] {
            return QVariant(field ? field->text() : QString());
        };
        // Once the sheet has taken the keys, the field takes them from it.
        QTimer::singleShot(0, field, [field] {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        });
    };
    auto run = [](QPointer<LibraryScreen> self, QString id, Task<QVariant> shown) -> Task<> {
        const QVariant name = co_await std::move(shown);
        if (!self) co_return;
        if (name.isValid()) self->applyRename(nullptr, id, name.toString());
        self->focusCard(id);
    };
    fireAndForget(
        run(this, id,
            showWindowDialog(this,
                             {QStringLiteral("RenameDialog"), QStringLiteral("Rename Score"),
                              QStringLiteral("Save"), false},
                             fill)),
        "Library");
}

void LibraryScreen::focusCard(const QString& id) {
    for (RecordCard* card : shownCards())
        if (card->record().value(QStringLiteral("id")).toString() == id) {
            card->setFocus(Qt::OtherFocusReason);
            return;
        }
}

void LibraryScreen::applyRename(QDialog* dialog, const QString& id, const QString& name) {
    const QString trimmed = name.trimmed();
    if (dialog) dialog->close();
    if (trimmed.isEmpty()) return;
    QPointer<LibraryScreen> self(this);
    auto run = [](QPointer<LibraryScreen> self, LibraryActions actions, QString id, QString title) -> Task<> {
        Task<> renaming = actions.renameScan(id, title);
        try {
            co_await std::move(renaming);
        } catch (const std::exception& e) {
            log::write(kLog, QStringLiteral("rename failed: ") + errorText(e));
            if (self) SnackBar::show(self, QStringLiteral("Could not rename score. Please try again."), SnackTone::error);
            co_return;
        }
        if (self) self->rebuild();
    };
    fireAndForget(run(self, actions_, id, trimmed), "Library");
}

void LibraryScreen::confirmDelete(const QString& id) {
    QPointer<LibraryScreen> self(this);
    auto fill = [self, id](WindowDialogParts& parts, std::function<void(QVariant)> close) {
        parts.body->addWidget(
            label(QStringLiteral("This will remove the cached score from your library."), 14,
                  QColor::fromRgba(AppColors::slate), false, parts.content));
        // The dialog stays while the store deletes, and closes after it.
        parts.onConfirm = [self, id, close, del = QPointer<QPushButton>(parts.confirm)] {
            if (!self || !del) return;
            del->setEnabled(false);
            auto run = [](QPointer<LibraryScreen> self, QString id,
                          std::function<void(QVariant)> close) -> Task<> {
                Task<> deleting = self->runDelete(nullptr, id);
                co_await std::move(deleting);
                close(true);
            };
            fireAndForget(run(self, id, close), "Library");
        };
        QTimer::singleShot(0, parts.confirm,
                           [del = parts.confirm] { del->setFocus(Qt::OtherFocusReason); });
    };
    auto run = [](QPointer<LibraryScreen> self, QString id, Task<QVariant> shown) -> Task<> {
        const QVariant deleted = co_await std::move(shown);
        if (self && !deleted.isValid()) self->focusCard(id);
    };
    fireAndForget(
        run(self, id,
            showWindowDialog(this,
                             {QStringLiteral("DeleteDialog"), QStringLiteral("Delete scan?"),
                              QStringLiteral("Delete"), true},
                             fill)),
        "Library");
}

Task<> LibraryScreen::runDelete(QPointer<QDialog> dialog, QString id) {
    QPointer<LibraryScreen> self(this);
    Task<> deleting = actions_.deleteScan(id);
    std::optional<QString> failure;
    try {
        co_await std::move(deleting);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (dialog) dialog->close();
    if (failure) {
        log::write(kLog, QStringLiteral("delete failed: ") + *failure);
        if (self) SnackBar::show(self, QStringLiteral("Could not delete score. Please try again."), SnackTone::error);
        co_return;
    }
    ScoreMetadata::forget(id);
    if (self) self->rebuild();
}

void LibraryScreen::showExportSheet(const QVariantMap& record) {
    exportingFormats_.clear();
    auto* sheet = new Sheet(QStringLiteral("ExportSheet"), QStringLiteral("Export As"), this);
    QPointer<QDialog> guard(sheet);
    for (const FormatTile& f : kFormats) {
        QPushButton* tile = sheet->addTile(QString::fromUtf8(f.title), QString::fromUtf8(f.subtitle));
        tile->setProperty("format", int(f.format));
        const ExportFormat format = f.format;
        const QString title = QString::fromUtf8(f.title);
        connect(tile, &QPushButton::clicked, sheet, [this, guard, record, format, title] {
            if (exportingFormats_.contains(format)) return;
            exportingFormats_.insert(format);
            refreshExportTiles(guard);
            fireAndForget(runExport(guard, record, format, title), "Library");
        });
    }
    refreshExportTiles(sheet);
    // The PDF and image exports find the score engraved if the user took a
    // moment to choose; the engraving goes with the sheet.
    if (const auto& hold = LibraryHooks::instance().holdExportPage) {
        std::shared_ptr<void> page = hold(record.value(QStringLiteral("musicXml")).toString());
        connect(sheet, &QObject::destroyed, [page] {});
    }
    sheet->open();
}

void LibraryScreen::refreshExportTiles(QDialog* sheet) {
    if (!sheet) return;
    for (QPushButton* tile : sheet->findChildren<QPushButton*>()) {
        const QVariant f = tile->property("format");
        if (!f.isValid()) continue;
        const bool busy = exportingFormats_.contains(ExportFormat(f.toInt()));
        tile->setEnabled(!busy);
        tile->setProperty("busy", busy);
        const QString base = tile->objectName();
        tile->setText((busy ? QStringLiteral("◌ ") : QString()) + base + tile->text().mid(tile->text().indexOf('\n')));
    }
}

Task<> LibraryScreen::runExport(QPointer<QDialog> sheet, QVariantMap record, ExportFormat format, QString title) {
    QPointer<LibraryScreen> self(this);
    std::optional<QString> exportError;
    bool generic = false;
    bool written = false;
    try {
        if (!LibraryHooks::instance().exportRecord) throw StateError(QStringLiteral("no exporter installed"));
        Task<bool> exporting = LibraryHooks::instance().exportRecord(record, format, ExportExtras{});
        written = co_await std::move(exporting);
    } catch (const ExportException& e) {
        exportError = e.message();
    } catch (const std::exception& e) {
        log::write(kLog, QStringLiteral("export failed: ") + errorText(e));
        generic = true;
    }
    if (!self) co_return;
    if (exportError || generic) {
        self->exportingFormats_.remove(format);
        self->refreshExportTiles(sheet);
        SnackBar::show(self, exportError ? *exportError : QStringLiteral("Export failed. Please try again."),
                       SnackTone::error);
        co_return;
    }
    if (sheet) sheet->close();
    if (written) SnackBar::show(self, title + QStringLiteral(" exported successfully."), SnackTone::success);
}

void LibraryScreen::showImportSheet() {
    auto* sheet = new Sheet(QStringLiteral("ImportSheet"), QStringLiteral("Import"), this);
    connect(sheet->addTile(QStringLiteral("Audio"), QStringLiteral("Split stems & transcribe to score")),
            &QPushButton::clicked, sheet, [sheet] {
                sheet->close();
                push(QStringLiteral("/audio-import"));
            });
    QPointer<LibraryScreen> self(this);
    connect(sheet->addTile(QStringLiteral("MusicXML"), QStringLiteral(".musicxml, .xml, .mxl")),
            &QPushButton::clicked, sheet, [sheet, self] {
                sheet->close();
                if (self) fireAndForget(self->importFile(), "Library");
            });
    sheet->open();
}

void LibraryScreen::setImporting(bool importing) {
    isImporting_ = importing;
    progress_->setGeometry(0, 0, width(), 3);
    progress_->setVisible(importing);
    progress_->raise();
    if (emptyImportButton_) emptyImportButton_->setEnabled(!importing);
}

Task<> LibraryScreen::importFile() {
    if (isImporting_) co_return;
    QPointer<LibraryScreen> self(this);
    setImporting(true);
    Task<std::optional<QString>> importing = actions_.pickAndImport();
    try {
        co_await std::move(importing);
    } catch (const ImportException& e) {
        if (self) SnackBar::show(self, e.message(), SnackTone::error);
    } catch (const std::exception& e) {
        log::write(kLog, QStringLiteral("import failed: ") + errorText(e));
        if (self) SnackBar::show(self, QStringLiteral("Failed to import file. Please try again."), SnackTone::error);
    }
    if (self) self->setImporting(false);
}

}  // namespace md
