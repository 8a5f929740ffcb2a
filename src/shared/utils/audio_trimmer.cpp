/*
 * Hands a recording to the host through files: the bytes are written to a temporary folder, a
 * method call names the input, the output and the range, and the file named in the answer is read
 * back. Failures inside the try block are thrown, then caught and logged there, so the removal of
 * the folder after it runs on success and failure alike.
 */
#include "shared/utils/audio_trimmer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>

#include "core/errors.h"
#include "core/log.h"
#include "core/method_channel.h"

namespace md {
namespace {

constexpr char kLog[] = "AudioTrimmer";

class TrimFileError : public AppError {
public:
    using AppError::AppError;
};

// QFile buffers its writes, so a full disk may show only at the flush. Checking it here keeps the
// host from being given a truncated input.
void writeFlushed(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush())
        throw TrimFileError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

}  // namespace

QString detectAudioExtension(const QByteArray& bytes) {
    // The first four bytes hold the box's size, so the type is looked for after them. Eight bytes
    // ending in "ftyp" are still taken as ".mp3": at least one byte must follow the type.
    if (bytes.size() >= 9 && bytes.mid(4, 4) == QByteArrayLiteral("ftyp"))
        return QStringLiteral(".m4a");
    return QStringLiteral(".mp3");
}

Task<std::optional<QByteArray>> AudioTrimmer::trim(QByteArray bytes,
                                                   std::chrono::microseconds start,
                                                   std::chrono::microseconds end,
                                                   QString tempRoot) {
    // A folder of our own per call: no guessable names in the shared temporary
    // folder, and two calls in one millisecond never meet.
    std::optional<QTemporaryDir> dir;
    // Declared outside the try block, like the folder, because both are still needed after the
    // catch.
    std::optional<QByteArray> result;
    try {
        const QString root = tempRoot.isEmpty() ? QDir::tempPath() : tempRoot;
        dir.emplace(root + QStringLiteral("/melodrift-trim-XXXXXX"));
        if (!dir->isValid())
            throw TrimFileError(QStringLiteral("no temporary folder: ") + dir->errorString());
        const QString ext = detectAudioExtension(bytes);
        const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
        const QString input = dir->filePath(QStringLiteral("trim_in_") + stamp + ext);
        writeFlushed(input, bytes);
        // The recording is on disk by now, so this copy need not stay in memory while the host
        // works.
        bytes.clear();
        const QString output =
            dir->filePath(QStringLiteral("trim_out_") + stamp + QStringLiteral(".m4a"));

        const QVariantMap args{
            {QStringLiteral("inputPath"), input},
            {QStringLiteral("outputPath"), output},
            {QStringLiteral("startMs"),
             qint64(std::chrono::duration_cast<std::chrono::milliseconds>(start).count())},
            {QStringLiteral("endMs"),
             qint64(std::chrono::duration_cast<std::chrono::milliseconds>(end).count())},
        };
        const MethodChannel channel(kAudioTrimChannel);
        auto call = channel.invokeMethod(QStringLiteral("trim"), args);
        const QVariant answer = co_await std::move(call);
        // The file read is the one the host names, not `output` by assumption. An answer that is
        // no string, is empty or names no file gives no result, and nothing is logged for it.
        const QString path = answer.typeId() == QMetaType::QString ? answer.toString() : QString();
        if (!path.isEmpty() && QFileInfo(path).isFile()) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw TrimFileError(
                    QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
            result = file.readAll();
        }
    } catch (const std::exception& e) {
        log::writeRaw(QStringLiteral("[AudioTrimmer] Local trim failed: ") + errorText(e));
        result.reset();
    }
    // Removed by hand rather than left to the destructor, so that a failure can be logged.
    if (dir && !dir->remove()) log::write(kLog, QStringLiteral("could not remove ") + dir->path());
    co_return result;
}

}  // namespace md
