/*
 * Turns the bytes of an audio file into bar heights in three steps that run in one background job.
 * The bytes are written to a file named after their MD5, that file is decoded to interleaved
 * stereo floats, and the frames are folded into (min, max) pairs, from which downsampleWaveform
 * makes the bars. An exception in any step passes through the awaited task to the caller.
 */
#include "features/audio_import/data/crop/waveform_bars.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "core/async.h"
#include "core/errors.h"
#include "core/log.h"
#include "features/audio_import/data/crop/audio_crop_logic.h"
#include "features/playback/pcm_decoder.h"
#include "shared/utils/scratch_folders.h"

namespace md {
namespace {

// Enough for bar heights; keeps the decode small.
constexpr int kWaveformSampleRate = 8000;
// 8000 / 100 = 80 frames, so one pixel covers 10 ms of sound.
constexpr int kFramesPerPixel = kWaveformSampleRate / kWaveformPixelsPerSecond;

class CopyWriteError : public AppError {
public:
    using AppError::AppError;
};

}  // namespace

std::vector<std::pair<float, float>> extractWaveformPixels(const QString& path) {
    std::vector<std::pair<float, float>> pixels;
    // These three live outside the callback because a block of frames may end in the middle of a
    // pixel. Starting from 0 means each pair spans the zero line: samples between 0.2 and 0.5 give
    // (0, 0.5).
    float lo = 0, hi = 0;
    int inPixel = 0;
    streamStereoPcm(path, kWaveformSampleRate, PcmFormat::f32, DecodeFailures::skip,
                    [&](const void* data, int frames) {
                        const float* samples = static_cast<const float*>(data);
                        for (int i = 0; i < frames; ++i) {
                            const float l = samples[2 * i], r = samples[2 * i + 1];
                            lo = std::min({lo, l, r});
                            hi = std::max({hi, l, r});
                            if (++inPixel == kFramesPerPixel) {
                                pixels.emplace_back(lo, hi);
                                lo = hi = 0;
                                inPixel = 0;
                            }
                        }
                        return true;
                    });
    // The rest that fills no whole pixel still counts: 8050 frames give 100 full pixels and one
    // more made of 50 frames.
    if (inPixel > 0) pixels.emplace_back(lo, hi);
    return pixels;
}

QString audioScratchFolder() {
    static const QString folder = makeScratchFolder(QStringLiteral("audio"));
    return folder;
}

QString contentNamedCopy(const QByteArray& bytes, const QString& folder, const QString& prefix,
                         const QString& extension) {
    if (folder.isEmpty()) throw CopyWriteError(QStringLiteral("no temporary folder"));
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    const QString path = QDir(folder).filePath(prefix + digest + QLatin1Char('.') + extension);
    if (QFileInfo::exists(path)) return path;
    QFile file(path);
    // flush() belongs to the check because write() may only fill QFile's buffer, so a full disk
    // can first show here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush())
        throw CopyWriteError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return path;
}

Task<QList<double>> extractWaveformBars(QByteArray bytes, QString folder) {
    // A failure reaches the caller: audio that cannot be decoded must not
    // look as if it had a waveform.
    auto working = inBackground([bytes = std::move(bytes), folder]() -> QList<double> {
        const QString input =
            contentNamedCopy(bytes, folder, QStringLiteral("wf_"), QStringLiteral("mp3"));
        const auto pixels = extractWaveformPixels(input);
        // A decode that ends without a single frame leaves the list empty; it is made a failure
        // here.
        if (pixels.empty()) throw AppError(QStringLiteral("no audio could be decoded"));
        return downsampleWaveform(pixels);
    });
    QList<double> bars = co_await std::move(working);
    co_return bars;
}

}  // namespace md
