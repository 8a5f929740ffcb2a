/*
 * Writes bytes or a device's content to a temporary file and renames it over the target as the
 * last step. Both public overloads only supply blocks; one shared routine owns the descriptor and
 * the temporary name, and removes both on each failure after creation. System errors pass through
 * one function that turns an errno into the user's sentence and the log's detail.
 */
#include "features/library/data/export_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <functional>

namespace md {
namespace {

constexpr qint64 kBlock = 1 << 20;

QString sysText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// An empty sentence from exportWriteMessage marks the error as not user-facing.
[[noreturn]] void fail(const char* step, int err, const QString& path) {
    const QString message = exportWriteMessage(err, path);
    throw ExportWriteError(
        message, QStringLiteral("cannot %1 %2: %3").arg(QLatin1String(step), path, sysText(err)),
        !message.isEmpty());
}

// Writes through `fill`, which calls `put` for each block, into a hidden
// file beside `path`, then moves it into place.
void writeThrough(
    const QString& path,
    const std::function<void(const std::function<void(const char*, qint64)>&)>& fill) {
    const QFileInfo target(path);
    // In the target's own folder, because rename cannot cross file systems: for /a/song.mid the
    // pattern is /a/.song.mid.XXXXXX. mkstemp replaces the X's in this buffer, so temp then holds
    // the real name.
    QByteArray temp = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") +
                                        target.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) fail("create a file in the folder of", errno, path);
    // Takes errno as an argument, read before close and unlink can overwrite it.
    const auto abandon = [&](const char* step, int err) {
        ::close(fd);
        ::unlink(temp.constData());
        fail(step, err, path);
    };
    try {
        fill([&](const char* data, qint64 size) {
            // write may take fewer bytes than offered, so the rest is offered again; a call
            // interrupted by a signal is simply repeated.
            while (size > 0) {
                const ssize_t w = ::write(fd, data, size_t(size));
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) fail("write", errno, path);
                data += w;
                size -= w;
            }
        });
    } catch (...) {
        ::close(fd);
        ::unlink(temp.constData());
        throw;
    }
    // mkstemp creates the file readable by its owner alone. A file system that refuses the change
    // with EPERM does not stop the export.
    if (::fchmod(fd, 0644) != 0 && errno != EPERM) abandon("set the permissions of", errno);
    // Must come before the rename, or a crash could leave the target's name on a file whose data
    // never reached the disk.
    if (::fsync(fd) != 0) abandon("flush", errno);
    // The descriptor is not closed a second time after a failure: its number could already belong
    // to another file.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        fail("close", err, path);
    }
    // Replaces an existing file in one step; until here the earlier one is untouched.
    if (::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        fail("move into place", err, path);
    }
}

}  // namespace

QString exportWriteMessage(int err, const QString& path) {
    const QFileInfo target(path);
    const QString folder = QDir::toNativeSeparators(target.absolutePath());
    switch (err) {
        case EROFS:
        case EACCES:
        case EPERM:
            return QStringLiteral("Could not save \"%1\": the folder %2 is read-only.")
                .arg(target.fileName(), folder);
        case ENOSPC:
        case EDQUOT:
            return QStringLiteral("Could not save \"%1\": the disk holding %2 is full.")
                .arg(target.fileName(), folder);
        default:
            return {};
    }
}

void writeExportFile(const QString& path, const QByteArray& bytes) {
    writeThrough(path, [&](const auto& put) {
        // 2.5 MiB goes out as blocks of 1, 1 and 0.5 MiB; with no bytes the loop is skipped and an
        // empty file is made.
        for (qint64 at = 0; at < bytes.size(); at += kBlock)
            put(bytes.constData() + at, std::min(kBlock, bytes.size() - at));
    });
}

void writeExportFile(const QString& path, QIODevice& source) {
    writeThrough(path, [&](const auto& put) {
        QByteArray block(kBlock, Qt::Uninitialized);
        for (;;) {
            const qint64 got = source.read(block.data(), kBlock);
            // Thrown from inside the fill, so writeThrough still removes the temporary file.
            if (got < 0)
                throw ExportWriteError(
                    QString(),
                    QStringLiteral("cannot read the rendered file: %1").arg(source.errorString()),
                    false);
            if (got == 0) break;
            put(block.constData(), got);
        }
    });
}

}  // namespace md
