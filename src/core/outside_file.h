// The one way to read a file that someone outside the program named (the
// settings file, a picked, dropped or opened file): regular files only, up to
// a limit, and never an open() or read() that can wait for ever (a FIFO, a
// device, a link to one).
#pragma once
#include <QByteArray>
#include <QString>

#include "core/async.h"
#include "core/errors.h"

namespace md {

inline constexpr qint64 kSettingsFileLimit = 1LL << 20;  // 1 MiB
inline constexpr qint64 kScoreFileLimit = 64LL << 20;    // MusicXML and MXL
inline constexpr qint64 kPageImageFileLimit = 64LL << 20;
inline constexpr qint64 kAudioFileLimit = 512LL << 20;
// What audio import takes (the upload card's "up to 25 MB").
inline constexpr qint64 kImportAudioFileLimit = 25LL << 20;

// A refused or failed read; the message names the file and is shown as is.
class OutsideFileError : public AppError {
public:
    enum class Kind { missing, notRegular, tooLarge, unreadable };
    OutsideFileError(Kind kind, QString message) : AppError(std::move(message)), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The whole file, or OutsideFileError. Blocks only for the read of a regular
// file itself.
QByteArray readOutsideFile(const QString& path, qint64 limit);

// The same read on a worker thread, so a large or slow file does not stop the
// window; the error is thrown at the co_await.
Task<QByteArray> readOutsideFileInBackground(QString path, qint64 limit);

}  // namespace md
