// Files dropped on the window, sorted by the kind of the first one: page
// images to recognition, a MusicXML file to the library, audio to audio
// import. The shell calls handleDroppedFiles from its drop event.
#pragma once
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "core/async.h"
#include "shared/utils/dropped_file.h"

namespace md {

class DroppedFilesService {
public:
    // Never throws; `shell` must stay alive for navigation and snack bars.
    static Task<> handleDroppedFiles(QList<DroppedFile> files, QPointer<QWidget> shell);
    // The local files of a drop's URLs (non-file URLs are left out).
    static QList<DroppedFile> fromUrls(const QList<QUrl>& urls);
};

}  // namespace md
