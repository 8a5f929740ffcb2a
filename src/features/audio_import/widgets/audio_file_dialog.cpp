/*
 * Asks for one audio file in Qt's modal file dialog and hands its path to the caller.
 */
#include "features/audio_import/widgets/audio_file_dialog.h"

#include <QApplication>
#include <QFileDialog>

#include "shared/utils/file_extension.h"

namespace md {

Task<std::optional<QString>> AudioFileDialog::pickAudioFile() {
    const QString path = QFileDialog::getOpenFileName(
        QApplication::activeWindow(), QStringLiteral("Choose an audio file"), QString(),
        fileDialogFilters(FileGroup::audio).join(QStringLiteral(";;")));
    // Cancelling the dialog gives an empty path, which becomes nullopt.
    if (path.isEmpty()) co_return std::nullopt;
    co_return std::optional<QString>(path);
}

}  // namespace md
