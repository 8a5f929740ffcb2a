#include "features/audio_import/widgets/audio_file_dialog.h"

#include <QApplication>
#include <QFileDialog>

namespace md {

Task<std::optional<QString>> AudioFileDialog::pickAudioFile() {
    const QString path = QFileDialog::getOpenFileName(
        QApplication::activeWindow(), QStringLiteral("Choose an audio file"), QString(),
        QStringLiteral("Audio (*.mp3 *.wav *.m4a *.flac *.aac *.ogg)"));
    if (path.isEmpty()) co_return std::nullopt;
    co_return std::optional<QString>(path);
}

}  // namespace md
