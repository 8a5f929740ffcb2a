// The library screen's export and import sheets: a record's export by format
// (busy tiles, the page held engraved meanwhile) and the import of a file.
#include "features/library/screens/library_screen.h"

#include <QDialog>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <memory>
#include <optional>

#include "core/errors.h"
#include "core/log.h"
#include "features/library/screens/library_screen_detail.h"
#include "features/library/widgets/sheet.h"
#include "shared/utils/import_exception.h"
#include "shared/widgets/snack_bar.h"

namespace md {

namespace {
// Offers a record's export formats as tiles and runs the chosen export or import as a coroutine
// the click does not wait for. A click marks its format in exportingFormats_, refreshExportTiles()
// shows that mark on the tiles, and runExport() clears it on failure or closes the sheet on
// success. Both coroutines can outlast the screen, so they check a guarded pointer after waiting
// before they touch it. isImporting_ plays the same part for imports and lets one run at a time.
struct FormatTile {
    ExportFormat format;
    const char* title;
    const char* subtitle;
};
// Each row becomes one tile, in this order. The format travels from here through the tile's
// property and click handler to the export hook.
const FormatTile kFormats[] = {
    {ExportFormat::musicXml, "MusicXML", ".musicxml"}, {ExportFormat::midi, "MIDI", ".mid"},
    {ExportFormat::image, "Image", ".jpg"},            {ExportFormat::pdf, "PDF", ".pdf"},
    {ExportFormat::audio, "Audio (WAV)", ".wav"},
};
}  // namespace

using library_screen_detail::kLog;
using library_screen_detail::push;

void LibraryScreen::showExportSheet(const QVariantMap& record) {
    // The set belongs to the screen and not to the sheet. A successful export leaves its format in
    // it, so without this the tile would start out busy on the next sheet.
    exportingFormats_.clear();
    auto* sheet = new Sheet(QStringLiteral("ExportSheet"), QStringLiteral("Export As"), this);
    // An export can finish after the user has dismissed the sheet; this pointer turns null when
    // the dialog is destroyed.
    QPointer<QDialog> guard(sheet);
    for (const FormatTile& f : kFormats) {
        QPushButton* tile = sheet->addTile(QString::fromUtf8(f.title), QString::fromUtf8(f.subtitle));
        // The property also marks the button as a format tile: refreshExportTiles() passes over
        // buttons that lack it.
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
        // The empty handler exists for its capture. It holds a share of the page until the sheet's
        // destruction drops the connection.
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
        // The label is put together from the object name, not from the present text, so repeated
        // calls do not pile up busy marks. With the name "MIDI" and the text "MIDI\n.mid", busy
        // gives "◌ MIDI\n.mid" and idle gives the plain text back. The part from the line break on
        // is carried over.
        tile->setText((busy ? QStringLiteral("◌ ") : QString()) + base + tile->text().mid(tile->text().indexOf('\n')));
    }
}

// The arguments are taken by value because the coroutine goes on after the click handler has
// returned, when references could dangle.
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
        // Taking the format out enables its tile again, and the sheet stays open for another try.
        self->exportingFormats_.remove(format);
        self->refreshExportTiles(sheet);
        SnackBar::show(self, exportError ? *exportError : QStringLiteral("Export failed. Please try again."),
                       SnackTone::error);
        co_return;
    }
    if (sheet) sheet->close();
    // A false result without an exception closes the sheet with no message.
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

// The bar is placed by hand as a strip 3 pixels high across the top, so its width is taken afresh
// on each call, and raising it keeps it above the sections. The import button exists only while
// the empty state is shown.
void LibraryScreen::setImporting(bool importing) {
    isImporting_ = importing;
    progress_->setGeometry(0, 0, width(), 3);
    progress_->setVisible(importing);
    progress_->raise();
    if (emptyImportButton_) emptyImportButton_->setEnabled(!importing);
}

// A second call during an import returns at once. The flag is set before the file is picked, so it
// covers the time the user spends choosing as well.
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
    // Reached after success and after either handled failure, so the bar and the button do not
    // stay in their busy state.
    if (self) self->setImporting(false);
}

}  // namespace md
