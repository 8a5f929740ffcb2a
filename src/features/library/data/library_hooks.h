// What the library screen borrows from features built elsewhere. Each hook
// is installed once at start-up by its owner; an unset hook leaves its place
// out (or, for export, fails the export with a log line).
#pragma once
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/async.h"
#include "core/errors.h"
#include "core/notifier.h"
#include "features/library/data/export_service.h"
#include "features/playback/instrument.h"
#include "features/score_viewer/data/score_export.h"

namespace md {

// What an export needs beyond the record: the tempo (audio and MIDI) and the
// instrument (audio).
struct ExportExtras {
    std::optional<int> bpm;
    std::optional<Instrument> instrument;
};

struct LibraryHooks {
    // Builds the file of a record and asks where to save it: true when a file
    // was written, false when the user dismissed the save dialog.
    std::function<Task<bool>(QVariantMap record, ExportFormat format, ExportExtras extras)>
        exportRecord;
    // Starts engraving a score's text for a picture export while the user
    // chooses a format; the engraving lasts as long as the hold. Unset: none.
    std::function<std::shared_ptr<void>(const QString& musicXml)> holdExportPage;
    // The now-playing card of the current record; `onTap` opens it. The
    // card shows `keyLine` ("D Major · 24 measures"), empty while the
    // record's facts are still being read.
    std::function<QWidget*(QVariantMap record, QString keyLine, bool compact, bool flush,
                           std::function<void()> onTap, QWidget* parent)>
        nowPlayingCard;
    // The catalogue section under "Discover" (list or grid, pages). It listens
    // to LibraryScreen::gridChanged and LibraryScreen::catalogSearchRequested.
    std::function<QWidget*(QWidget* libraryScreen)> catalogSection;
    // The practice streak count (0 when none is stored).
    std::function<int()> practiceStreak;
    // Whether playback plays, following its starts and stops; unset: never.
    std::shared_ptr<ValueNotifier<bool>> playing;

    static LibraryHooks& instance();
};

// The viewer's exporter: goes through LibraryHooks::exportRecord; an unset
// hook fails with kExportFailedMessage.
ScoreExporter libraryHooksExporter();

}  // namespace md
