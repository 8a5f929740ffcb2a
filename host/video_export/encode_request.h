// The "encode" call's arguments, read and checked in the order the library
// relies on.
#pragma once
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace md::host {

struct EncodeRequest {
    QString framesDir;
    QString outputPath;
    int fps = 0;
    int width = 0;
    int height = 0;
    int frameCount = 0;
    QStringList audioPaths;
};

// An entry of any integer type; nothing for another type or none.
std::optional<qint64> integerArgument(const QVariantMap& args, const char* key);

// Nothing when a required entry is missing, of another type or out of range.
std::optional<EncodeRequest> readEncodeRequest(const QVariantMap& args);

// "frame_%06d.rgba" for frame i inside dir.
QString frameFilePath(const QString& dir, qint64 index);

}  // namespace md::host
