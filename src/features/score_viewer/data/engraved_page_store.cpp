/*
 * Keeps pictures as PNG files in one folder and reads them back; the folder itself is the only
 * record of what is kept. keep() writes a file and then calls evict(), which lists the folder and
 * removes what engravedPagesToEvict() names. find() deletes a file it cannot read or decode, so
 * the next lookup is a plain miss and keep() can write the picture anew.
 */
#include "features/score_viewer/data/engraved_page_store.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cctype>

#include "core/log.h"
#include "core/outside_file.h"

namespace md {
namespace {
const QString kLog = QStringLiteral("EngravedPages");
}

EngravedPageStore::EngravedPageStore(QString folder, qint64 capBytes)
    : folder_(std::move(folder)), capBytes_(capBytes) {}

QString EngravedPageStore::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/engraved_pages");
}

std::optional<QImage> EngravedPageStore::find(const EngravedPageKey& key) const {
    const QString path = QDir(folder_).filePath(key.fileName());
    // Read as any outside file: something other than a regular file in its
    // place (a FIFO) must not hold the window.
    QByteArray bytes;
    try {
        bytes = readOutsideFile(path, kPageImageFileLimit);
    } catch (const OutsideFileError& e) {
        // A missing file is the ordinary case of a page not kept yet, so it leaves no log line and
        // there is nothing to delete.
        if (e.kind() == OutsideFileError::Kind::missing) return std::nullopt;
        log::write(kLog, QStringLiteral("a kept picture was not read: ") + e.message());
        QFile::remove(path);
        return std::nullopt;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    QImage picture = reader.read();
    if (picture.isNull()) {
        log::write(kLog,
                   QStringLiteral("an unreadable picture was dropped: ") + reader.errorString());
        QFile::remove(path);
        return std::nullopt;
    }
    // A picture for another width would not line up with the live page.
    if (picture.width() != key.width) return std::nullopt;
    return picture;
}

// Goes by file names alone and opens nothing, so find() may still come back empty. The pattern has
// to follow EngravedPageKey::fileName(): for revision ab12 it matches ab12-w800-t0.png but not
// ab12-w800-t2.png.
bool EngravedPageStore::holdsRevision(const QByteArray& revision) const {
    // A revision is hex digits only, so it cannot widen the name pattern.
    const auto hexDigit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    // Emptiness needs its own test, because all_of holds for an empty range.
    if (revision.isEmpty() || !std::all_of(revision.begin(), revision.end(), hexDigit)) return false;
    const QString pattern = QString::fromLatin1(revision) + QStringLiteral("-w*-t0.png");
    return !QDir(folder_).entryList({pattern}, QDir::Files).isEmpty();
}

bool EngravedPageStore::keep(const EngravedPageKey& key, const QImage& picture) const {
    if (picture.isNull() || !QDir().mkpath(folder_)) {
        log::write(kLog, QStringLiteral("no picture kept: the cache folder cannot be made"));
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a reader never
    // meets a half-written picture under the final name.
    QSaveFile file(QDir(folder_).filePath(key.fileName()));
    if (!file.open(QIODevice::WriteOnly)) {
        log::write(kLog, QStringLiteral("no picture kept: ") + file.errorString());
        return false;
    }
    QImageWriter writer(&file, "png");
    // Written once, read at every open: speed of reading matters, not size.
    writer.setCompression(1);
    if (!writer.write(picture) || !file.commit()) {
        log::write(kLog, QStringLiteral("no picture kept: ") + writer.errorString());
        file.cancelWriting();
        return false;
    }
    evict();
    return true;
}

// Age is the file's modification time, so reading a picture does not protect it. With a cap of 48
// MB and files of 20, 20 and 15 MB, the oldest goes and the remaining 35 MB stay. A single picture
// larger than the cap is removed right after it was written.
void EngravedPageStore::evict() const {
    const QDir dir(folder_);
    std::vector<EngravedPageEntry> entries;
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.png")}, QDir::Files))
        entries.push_back({info.fileName(), info.size(), info.lastModified().toMSecsSinceEpoch()});
    for (const QString& name : engravedPagesToEvict(std::move(entries), capBytes_)) {
        if (!QFile::remove(dir.filePath(name)))
            log::write(kLog, QStringLiteral("an old picture could not be removed: ") + name);
    }
}

}  // namespace md
