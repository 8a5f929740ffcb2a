/*
 * Opens a path, checks what was really opened through its descriptor, and reads it into a growing
 * buffer until the end, giving either the whole content or an OutsideFileError with its kind and
 * message. The size is tested before the first read and again while reading, because a file can
 * grow in between. The background form runs the same read on a worker, carries a failure back as a
 * plain value, and throws it again in the awaiting coroutine.
 */
#include "core/outside_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cstring>
#include <optional>

namespace md {
namespace {
using Kind = OutsideFileError::Kind;

QString sizeText(qint64 bytes) {
    constexpr qint64 mib = 1LL << 20;
    // Only exact multiples are shortened: 26214400 bytes reads "25 MiB", while 1500000 stays
    // "1500000 bytes".
    if (bytes >= mib && bytes % mib == 0) return QStringLiteral("%1 MiB").arg(bytes / mib);
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

OutsideFileError tooLarge(const QString& path, qint64 limit) {
    return OutsideFileError(
        Kind::tooLarge,
        QStringLiteral("%1 is larger than %2 and was not read.").arg(path, sizeText(limit)));
}

// Owns the open descriptor, so every throw below closes it. Copying is deleted because two owners
// would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The result of a read as a value that can leave the worker thread. The bytes count only while
// failure is empty.
struct Outcome {
    QByteArray bytes;
    std::optional<Kind> failure;
    QString message;
};

Outcome readOrFailure(const QString& path, qint64 limit) {
    try {
        return {readOutsideFile(path, limit), std::nullopt, {}};
    } catch (const OutsideFileError& e) {
        return {{}, e.kind(), e.message()};
    }
}
}  // namespace

QByteArray readOutsideFile(const QString& path, qint64 limit) {
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO with no writer (or a device that waits) must
    // return at once; the type is then checked on what was really opened, so
    // a file swapped for a FIFO after a check cannot slip through.
    Descriptor fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        // Copied at once, since later calls may overwrite errno.
        const int error = errno;
        // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist
        // either.
        if (error == ENOENT || error == ENOTDIR)
            throw OutsideFileError(Kind::missing, QStringLiteral("File not found: ") + path);
        throw OutsideFileError(Kind::unreadable,
                               QStringLiteral("Cannot read %1: %2").arg(path, systemError(error)));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        throw OutsideFileError(Kind::unreadable,
                               QStringLiteral("Cannot read %1: %2").arg(path, systemError(errno)));
    if (!S_ISREG(info.st_mode))
        throw OutsideFileError(Kind::notRegular, QStringLiteral("Not a regular file: ") + path);
    if (info.st_size > limit) throw tooLarge(path, limit);

    QByteArray bytes;
    bytes.resize(qsizetype(info.st_size));
    qint64 filled = 0;
    for (;;) {
        // One byte more than the limit allows tells a file that grew past it.
        if (filled == bytes.size()) {
            if (filled > limit) throw tooLarge(path, limit);
            // Doubles the buffer from at least 64 KiB, but never past limit + 1. A steady file of
            // 1000 bytes fills its buffer, grows it to 65536, then reads 0 and leaves the loop.
            bytes.resize(
                qsizetype(std::min<qint64>(limit + 1, std::max<qint64>(filled * 2, 64 * 1024))));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0) {
            // A signal interrupted the read before any byte came, so the same position is tried
            // again.
            if (errno == EINTR) continue;
            throw OutsideFileError(
                Kind::unreadable,
                QStringLiteral("Cannot read %1: %2").arg(path, systemError(errno)));
        }
        if (n == 0) break;
        filled += n;
    }
    if (filled > limit) throw tooLarge(path, limit);
    // Cuts off the unused tail of the last growth.
    bytes.resize(qsizetype(filled));
    return bytes;
}

Task<QByteArray> readOutsideFileInBackground(QString path, qint64 limit) {
    // Path and limit are captured by copy, so the worker does not depend on this coroutine's
    // parameters.
    auto reading = inBackground([path, limit] { return readOrFailure(path, limit); });
    Outcome outcome = co_await std::move(reading);
    if (outcome.failure) throw OutsideFileError(*outcome.failure, outcome.message);
    co_return outcome.bytes;
}

}  // namespace md
