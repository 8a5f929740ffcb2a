// The library screen's life: its store operations, its factories, its
// frame (scroll area, pinned header, import progress, listeners), the search
// bar with the list and grid toggle, and its answers to resizes.
#include "features/library/screens/library_screen.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/theme/app_colors.h"
#include "features/library/data/import_service.h"
#include "features/library/data/score_metadata.h"
#include "features/library/screens/library_screen_detail.h"
#include "features/omr/providers/omr_notifier.h"
#include "hive/hive_service.h"

namespace md {

namespace {
// Builds the widget tree once and afterwards refills, moves or resizes parts of it. The
// constructor lays out a scroll area with slot layouts that start empty, makes the search bar, and
// lays the pinned header and the progress line over the scroll area as direct children of the
// screen. Changes in the store, the OMR notifier and the score metadata call rebuild(), and so
// does an edit of the search text, which also goes to the catalogue as a signal after a pause. A
// resize rebuilds when the built layout no longer matches the window width, then fits the search
// field and places the overlays.
const QString kGridPref = QStringLiteral("library_view_grid");
}  // namespace

using library_screen_detail::kPinnedHeight;
using library_screen_detail::label;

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

// Both type checks are strict: without a map, or with a slug that is not text, the slug stays
// empty and the screen opens as create() would open it. A number 5 under the key is ignored, not
// turned into "5".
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
    // Read before makeSearchBar(), which sets the checked pill from it; the grid is the fallback.
    isGrid_ = HiveService::instance().getPrefOr<bool>(kGridPref, true);
    searchDebounce_.setSingleShot(true);
    // Each start() restarts the wait, so edits at 0, 200 and 400 ms give one timeout, at 750 ms.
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
    // These inner layouts hold fixed places in the column, so the content of one can be replaced
    // without disturbing the order.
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

    // These sources are shared and can outlive the screen; with this as the receiver, Qt drops the
    // connections when it is destroyed.
    connect(HiveService::instance().scansListenable(), &ScansListenable::changed, this,
            &LibraryScreen::rebuild);
    connect(&OmrNotifier::instance(), &NotifierBase::changed, this, &LibraryScreen::rebuild);
    connect(&ScoreMetadata::factsRead(), &NotifierBase::changed, this, &LibraryScreen::rebuild);
    connect(&ScoreMetadata::searchRead(), &NotifierBase::changed, this, &LibraryScreen::rebuild);
    if (const auto& playing = LibraryHooks::instance().playing)
        connect(playing.get(), &NotifierBase::changed, this, &LibraryScreen::refreshNowMarks);
    rebuild();
    // Opening an initial catalogue slug belongs to the catalogue section.
}

LibraryScreen::~LibraryScreen() = default;

// Measures the whole window, not this widget, so a sidebar beside the screen does not count
// against it: 719 is narrow, 720 is wide.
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
    listPill_ = togglePill(QStringLiteral("ListToggle"), QStringLiteral("☰ List"), bar);
    gridPill_ = togglePill(QStringLiteral("GridToggle"), QStringLiteral("▦ Grid"), bar);
    listPill_->setToolTip(QStringLiteral("List"));
    gridPill_->setToolTip(QStringLiteral("Grid"));
    row->addWidget(listPill_);
    row->addWidget(gridPill_);
    listPill_->setChecked(!isGrid_);
    gridPill_->setChecked(isGrid_);
    connect(listPill_, &QToolButton::clicked, this, [this] { setGrid(false); });
    connect(gridPill_, &QToolButton::clicked, this, [this] { setGrid(true); });
    // The query is stored before rebuild() so that the rebuild sees the new text; the catalogue
    // waits for the timer.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        searchQuery_ = text;
        searchDebounce_.start();
        rebuild();
    });
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        // Without the stop, the pending timeout would send the same text a second time.
        searchDebounce_.stop();
        handOverSearch();
    });
    return bar;
}

void LibraryScreen::handOverSearch() { Q_EMIT catalogSearchRequested(searchQuery_.trimmed()); }

void LibraryScreen::setGrid(bool grid) {
    // A click can flip a checkable pill by itself, so both are set back to the current view before
    // the early return; clicking the active pill leaves it checked.
    listPill_->setChecked(!isGrid_);
    gridPill_->setChecked(isGrid_);
    if (grid == isGrid_) return;
    isGrid_ = grid;
    listPill_->setChecked(!isGrid_);
    gridPill_->setChecked(isGrid_);
    fireAndForget(HiveService::instance().setPref(kGridPref, grid), "Library");
    Q_EMIT gridChanged(grid);
}

void LibraryScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const bool roomy = window()->width() >= 960;
    // Going from 940 to 1000 changes roomy, from 1000 to 1100 changes neither value. The rebuild
    // comes first so that the fitting and placing below work on the new layout.
    if (builtNarrow_ != isNarrow() || builtRoomy_ != roomy) rebuild();
    fitSearchField();
    progress_->setGeometry(0, 0, width(), 3);
    progress_->raise();
    placePinnedHeader();
}

// The slot also moves when content above it changes height, which the scroll bar does not report.
// The event is only observed and goes on to the base class.
bool LibraryScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pinSlot_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                event->type() == QEvent::Show))
        placePinnedHeader();
    return QWidget::eventFilter(watched, event);
}

// The header follows its slot until that would leave the viewport, then stays at the top edge.
// With the edge at 0, a slot at 140 puts it at 140; after scrolling by 200 the slot is at -60 and
// the header at 0.
void LibraryScreen::placePinnedHeader() {
    if (!pinned_->isVisibleTo(this) || !pinSlot_) return;
    const QRect area = scroll_->viewport()->geometry().translated(scroll_->pos());
    const int slotTop = pinSlot_->mapTo(this, QPoint(0, 0)).y();
    pinned_->setGeometry(area.left(), std::max(area.top(), slotTop), area.width(), kPinnedHeight);
    pinned_->raise();
    // Raised last, so the progress line stays above the header that was just raised.
    progress_->raise();
}

void LibraryScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppColors::cream));
}

void LibraryScreen::fitSearchField() {
    if (isNarrow() || titlesWidth_ <= 0) return;
    // 360 wide, narrower only where the titles would not fit beside it (a
    // compact sidebar on a small window).
    search_->setFixedWidth(360);
    searchBar_->ensurePolished();
    const int besides = searchBar_->sizeHint().width() - 360;
    // 48 is the column's two side margins of 24. With titles of 200 and 150 besides, a screen
    // width of 700 leaves 290; 500 leaves 90, held at 160; 900 leaves 490, held at 360.
    const int room = width() - 48 - 12 - titlesWidth_ - besides;
    search_->setFixedWidth(std::clamp(room, 160, 360));
}

}  // namespace md
