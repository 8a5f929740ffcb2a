// The home screen: the user's own records (search, category chips, shelf of
// cards with their actions), the now-playing and promotion cards, and the
// "Discover" section. Rebuilt on every change of the "scans" box and of the
// current score.
#pragma once
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/async.h"
#include "features/library/data/library_hooks.h"

class QDialog;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QPushButton;

namespace md {

class RecordCard;

// The store operations of the record actions (the local store by default;
// tests hand in failing ones).
struct LibraryActions {
    std::function<Task<>(QString id, QString title)> renameScan;
    std::function<Task<>(QString id)> deleteScan;
    std::function<Task<std::optional<QString>>()> pickAndImport;
    static LibraryActions defaults();
};

class LibraryScreen : public QWidget {
    Q_OBJECT
public:
    explicit LibraryScreen(QString initialSlug = {}, QWidget* parent = nullptr);
    ~LibraryScreen() override;
    // The shell's factory for the "library" view: no route argument opens a
    // catalogue song there.
    static QWidget* create(const QVariant& routeArguments, QWidget* parent);
    // The factory for the "discover" view, the one route whose "slug" (a text
    // in a map of arguments) names a catalogue song to open.
    static QWidget* createWithSlug(const QVariant& routeArguments, QWidget* parent);

    void setActions(LibraryActions actions) { actions_ = std::move(actions); }

    bool isGrid() const { return isGrid_; }
    bool isImporting() const { return isImporting_; }
    bool isNarrow() const;
    const QString& searchQuery() const { return searchQuery_; }
    const QString& selectedCategory() const { return selectedCategory_; }
    const QString& initialSlug() const { return initialSlug_; }
    QList<RecordCard*> shownCards() const;
    QLineEdit* searchField() const { return search_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The narrow layout's pinned header (hidden on the wide one).
    QWidget* pinnedHeader() const { return pinned_; }
    QSet<ExportFormat> exportingFormats() const { return exportingFormats_; }

    // Operations of the screen (also reached through its widgets).
    void setGrid(bool grid);
    void selectCategory(const QString& category);
    void openScore(const QVariantMap& record);
    void showContextSheet(const QVariantMap& record);
    void showRenameDialog(const QVariantMap& record);
    void confirmDelete(const QString& id);
    void showExportSheet(const QVariantMap& record);
    void showImportSheet();
    Task<> importFile();

Q_SIGNALS:
    void gridChanged(bool grid);
    // The trimmed search text for the catalogue (page 1).
    void catalogSearchRequested(const QString& text);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placePinnedHeader();
    void fitSearchField();
    void rebuild();
    void buildHeader(int pieces, int measures, bool hasRecords);
    void buildPromoRow(const std::optional<QVariantMap>& current);
    void buildShelf(const QList<QVariantMap>& all);
    void buildEmptyState();
    // The shelf card of the current record carries the "NOW" mark while
    // playback plays.
    bool isPlayingRecord(const QVariantMap& record) const;
    void refreshNowMarks();
    void rebuildPractice();
    void applyRename(const QString& id, const QString& name);
    Task<> runDelete(QString id);
    // Gives the keyboard focus back to the card of the record, when shown.
    void focusCard(const QString& id);
    Task<> runExport(QPointer<QDialog> sheet, QVariantMap record, ExportFormat format, QString title);
    void refreshExportTiles(QDialog* sheet);
    void setImporting(bool importing);
    QWidget* makeSearchBar();
    void handOverSearch();

    QString initialSlug_;
    LibraryActions actions_;
    bool isGrid_ = true;
    bool isImporting_ = false;
    QString searchQuery_;
    QString selectedCategory_ = QStringLiteral("All");
    QTimer searchDebounce_;
    QSet<ExportFormat> exportingFormats_;
    std::optional<bool> builtNarrow_;
    std::optional<bool> builtRoomy_;
    std::optional<QVariantMap> current_;
    int titlesWidth_ = 0;

    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* headerBox_ = nullptr;
    QVBoxLayout* promoBox_ = nullptr;
    QVBoxLayout* searchSlot_ = nullptr;
    QVBoxLayout* shelfBox_ = nullptr;
    QVBoxLayout* practiceBox_ = nullptr;
    QWidget* bottomSpace_ = nullptr;
    QWidget* searchBar_ = nullptr;
    QWidget* pinned_ = nullptr;
    QPointer<QWidget> pinSlot_;
    QLineEdit* search_ = nullptr;
    QWidget* shortcutBadge_ = nullptr;
    QToolButton* listPill_ = nullptr;
    QToolButton* gridPill_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* emptyImportButton_ = nullptr;
};

}  // namespace md
