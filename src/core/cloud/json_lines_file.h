// Appends one JSON object per line to a file, creating its folder on first
// use. Each line is flushed before append returns, so a line written just
// before the process dies is on disk. Safe to call from any thread.
#pragma once
#include <QJsonObject>
#include <QMutex>
#include <QString>

namespace md {

class JsonLinesFile {
public:
    explicit JsonLinesFile(QString path) : path_(std::move(path)) {}
    const QString& path() const { return path_; }
    // Throws AppError when the file cannot be written.
    void append(const QJsonObject& object);

private:
    QString path_;
    QMutex mutex_;
};

// The folder of the local analytics and crash-report files (the app's data dir).
QString diagnosticsDirectory();

}  // namespace md
