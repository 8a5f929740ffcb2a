// Frame folders, audio files made with the ffmpeg program, encodes through
// the channel as the library makes them, and ffprobe readings of the result.
#pragma once
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

#include "video_export/video_export_encoder.h"

namespace md::host::test {

// Writes frames 0..count-1 of one colour (hard links to one file, so large
// sets cost one frame of disk).
void writeSolidFrames(const QString& dir, int count, int width, int height, quint32 rgba);
// ffmpeg -f lavfi with the given source (for example "sine=frequency=440:duration=3").
void makeAudio(const QString& path, const QString& lavfiSource, const QStringList& extra = {});
QJsonObject probe(const QString& path, const QStringList& extra = {});
QByteArray decodeRaw(const QString& path, const QStringList& outputArgs);

struct EncodeResult {
    QString path;
    QString code;
    QString message;
    bool ok() const { return code.isEmpty(); }
};
// Invokes "encode" on the library's end of the channel and waits for the answer.
EncodeResult encodeThroughChannel(const QVariant& args);
QVariantMap encodeArgs(const QString& framesDir, const QString& output, int frames, int width,
                       int height, const QStringList& audio = {});

// An encoder of the test's own installed on the channel, with its temporary
// folder in the test's folder; the process encoder is put back afterwards.
class InstalledEncoder {
public:
    explicit InstalledEncoder(VideoExportEncoder::Environment env = {});
    ~InstalledEncoder();
    QString tempDir() const { return temp_.path(); }
    QStringList tempFiles() const;

private:
    QTemporaryDir temp_;
    std::unique_ptr<VideoExportEncoder> encoder_;
};

}  // namespace md::host::test
