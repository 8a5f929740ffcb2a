/*
 * Holds the one shared set of library hooks and adapts its export hook to the exporter type the
 * score viewer expects.
 */
#include "features/library/data/library_hooks.h"

#include "core/log.h"

namespace md {
LibraryHooks& LibraryHooks::instance() {
    static LibraryHooks h;
    return h;
}

ScoreExporter libraryHooksExporter() {
    return [](QVariantMap data, ExportFormat format, std::optional<int> bpm,
              std::optional<Instrument> instrument) -> Task<> {
        // Looked up at each export, so the exporter may be created before the hook is installed.
        // The local copy lives through the wait.
        auto hook = LibraryHooks::instance().exportRecord;
        if (!hook) {
            log::write(QStringLiteral("ScoreViewer"),
                       QStringLiteral("export failed: no exporter installed"));
            throw ExportException(kExportFailedMessage);
        }
        // The hook's true or false is dropped: a dismissed save dialog ends like a written file.
        co_await hook(std::move(data), format, ExportExtras{bpm, instrument});
    };
}
}  // namespace md
