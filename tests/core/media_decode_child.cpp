// Decodes the audio file argv[1] as the application does, from a program
// linked with the application library only, and prints whether ffmpeg was
// loaded before the decode ("BEFORE 0|1"), then "FRAMES n" or "FAIL why",
// then whether it was loaded after ("AFTER 0|1").
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "features/playback/pcm_decoder.h"

namespace {
bool ffmpegLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libavcodec");
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    std::printf("BEFORE %d\n", ffmpegLoaded() ? 1 : 0);
    try {
        const auto pcm = md::decodeToStereoPcm(QString::fromLocal8Bit(argv[1]), 44100);
        std::printf("FRAMES %zu\n", pcm.size() / 2);
    } catch (const std::exception& e) {
        std::printf("FAIL %s\n", e.what());
    }
    std::printf("AFTER %d\n", ffmpegLoaded() ? 1 : 0);
    return 0;
}
