#include "features/library/data/file_roads.h"

#include <QFile>
#include <QFileInfo>

#include "core/log.h"

namespace md {
namespace {
FileRoads::PagesHandler& pages() {
    static FileRoads::PagesHandler h;
    return h;
}
FileRoads::AudioHandler& audio() {
    static FileRoads::AudioHandler h;
    return h;
}
}  // namespace

void FileRoads::setPagesHandler(PagesHandler handler) { pages() = std::move(handler); }
void FileRoads::setAudioHandler(AudioHandler handler) { audio() = std::move(handler); }

void FileRoads::startRecognition(QList<CapturedImage> list) {
    if (pages()) return pages()(std::move(list));
    log::write(QStringLiteral("FileRoads"), QStringLiteral("no recognition installed; %1 page(s) skipped")
                                                .arg(list.size()));
}

void FileRoads::pickAudio(QString fileName, QByteArray bytes) {
    if (audio()) return audio()(std::move(fileName), std::move(bytes));
    log::write(QStringLiteral("FileRoads"), QStringLiteral("no audio import installed; ") + fileName +
                                                QStringLiteral(" skipped"));
}

QByteArray FileRoads::readFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) throw AppError(QStringLiteral("File not found: ") + path);
    if (!info.isFile()) throw AppError(QStringLiteral("Not a regular file: ") + path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + file.errorString());
    return file.readAll();
}

}  // namespace md
