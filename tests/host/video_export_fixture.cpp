/*
 * Builds inputs for video encoding tests, runs encodes over the method channel and reads the
 * results back with external tools. Frames come from one file linked many times, while audio,
 * probing and raw decoding all go through one helper that runs a program and returns its standard
 * output. An encoder installed here must stay alive while encodes run, because the channel is
 * given a reference to it.
 */
#include "video_export_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

#include "core/method_channel.h"
#include "host_channels.h"
#include "support/test_support.h"
#include "video_export/video_export_channel.h"

namespace md::host::test {

void writeSolidFrames(const QString& dir, int count, int width, int height, quint32 rgba) {
    QByteArray pixel(4, 0);
    // Highest byte first: 0x11223344 is stored as 11 22 33 44, whatever the host's byte order.
    pixel[0] = char(rgba >> 24);
    pixel[1] = char(rgba >> 16);
    pixel[2] = char(rgba >> 8);
    pixel[3] = char(rgba);
    QByteArray frame = pixel.repeated(width * height);
    const QString first = frameFilePath(dir, 0);
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(frame);
    f.close();
    // The links share one file's data, so changing one frame in place changes them all. A name
    // that already exists makes link() fail, so the folder must hold no earlier frames.
    for (int i = 1; i < count; ++i) {
        ASSERT_EQ(::link(QFile::encodeName(first).constData(),
                         QFile::encodeName(frameFilePath(dir, i)).constData()),
                  0);
    }
}

// Failures are recorded without stopping the test, so callers may get empty or partial output.
static QByteArray runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " " << args.join(' ').toStdString()
                               << "\n"
                               << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

void makeAudio(const QString& path, const QString& lavfiSource, const QStringList& extra) {
    // The extra arguments follow the input, so ffmpeg applies them to the output file.
    runTool(QStringLiteral("ffmpeg"),
            QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", lavfiSource} + extra +
                QStringList{path});
}

QJsonObject probe(const QString& path, const QStringList& extra) {
    const QByteArray out =
        runTool(QStringLiteral("ffprobe"),
                QStringList{"-v", "error", "-show_streams", "-show_format", "-of", "json"} + extra +
                    QStringList{path});
    return QJsonDocument::fromJson(out).object();
}

QByteArray decodeRaw(const QString& path, const QStringList& outputArgs) {
    return runTool(QStringLiteral("ffmpeg"),
                   QStringList{"-v", "error", "-i", path} + outputArgs + QStringList{"-"});
}

EncodeResult encodeThroughChannel(const QVariant& args) {
    MethodChannel lib(kVideoExportChannel);
    try {
        const QVariant v = md::test::run(lib.invokeMethod(QStringLiteral("encode"), args));
        return {v.toString(), {}, {}};
    } catch (const PlatformException& e) {
        return {{}, e.code(), e.message()};
    }
}

QVariantMap encodeArgs(const QString& framesDir, const QString& output, int frames, int width,
                       int height, const QStringList& audio) {
    QVariantMap m{{"framesDir", framesDir}, {"outputPath", output}, {"fps", 30},
                  {"width", width},         {"height", height},     {"frameCount", frames}};
    if (!audio.isEmpty()) {
        m.insert("audioPaths", audio);
        // One track gives false, two give true; with no audio both keys stay absent.
        m.insert("mixAudio", audio.size() > 1);
    }
    return m;
}

InstalledEncoder::InstalledEncoder(VideoExportEncoder::Environment env) {
    const QString dir = temp_.path();
    // A folder supplied by the caller is kept, but tempFiles() still lists temp_.
    if (!env.tempDir) env.tempDir = [dir] { return dir; };
    encoder_ = std::make_unique<VideoExportEncoder>(std::move(env));
    installVideoExportChannel(*encoder_);
}

InstalledEncoder::~InstalledEncoder() {
    // Runs before the members are destroyed, so the channel is registered anew while encoder_
    // still exists.
    registerHostChannels();
}

QStringList InstalledEncoder::tempFiles() const {
    return QDir(temp_.path()).entryList(QDir::Files | QDir::Hidden);
}

}  // namespace md::host::test
