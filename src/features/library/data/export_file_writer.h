// Writes an exported file all or nothing: a hidden file beside the target,
// flushed to disk, then moved over it. A failure names what stopped it (a
// read-only folder, a full disk) and where, in words meant for the user.
#pragma once
#include <QByteArray>
#include <QIODevice>
#include <QString>

#include "core/errors.h"

namespace md {

// The message is for the user; detail() is for the log.
class ExportWriteError : public AppError {
public:
    ExportWriteError(QString message, QString detail, bool userFacing)
        : AppError(std::move(message)), detail_(std::move(detail)), userFacing_(userFacing) {}
    const QString& detail() const { return detail_; }
    // False when the cause is none the user can act on: a general message suits.
    bool userFacing() const { return userFacing_; }

private:
    QString detail_;
    bool userFacing_;
};

// Throw ExportWriteError; nothing is left at `path` when they fail.
void writeExportFile(const QString& path, const QByteArray& bytes);
// Copies `source` from its current position to its end, in blocks.
void writeExportFile(const QString& path, QIODevice& source);

// The user's sentence for a failed write of `path` with this errno, or an
// empty text when the cause is not one the user can act on.
QString exportWriteMessage(int err, const QString& path);

}  // namespace md
