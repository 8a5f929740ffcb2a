/*
 * Decodes audio files into temporary files of raw float samples and adds them together on reading.
 * The constructor does all the decoding; read() then walks every source forward in step with
 * position_. That shared position and the files' own offsets must move together, which is why
 * rewind() resets both.
 */
#include "video_export/audio_mixdown.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/log.h"
#include "features/playback/ffmpeg_pcm_decoder.h"
#include "video_export/encoder_error.h"

namespace md::host {

struct AudioMixdown::Source {
    // Owned by its source: dropping the source, as the early exits in the constructor do, also
    // deletes the file.
    QTemporaryFile file;
    qint64 frames = 0;
};

AudioMixdown::AudioMixdown(const QStringList& paths, qint64 maxFrames, const QString& workDir) {
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile()) continue;
        auto source = std::make_unique<Source>();
        source->file.setFileTemplate(workDir + QStringLiteral("/melodrift_mix_XXXXXX.f32"));
        if (!source->file.open()) throw EncoderError(source->file.errorString());
        QTemporaryFile& out = source->file;
        qint64& written = source->frames;
        try {
            ffmpegStreamStereoPcm(
                path, kMixRate, PcmFormat::f32, DecodeFailures::fail,
                [&](const void* data, int frames) {
                    // Cuts the last block at the limit. With maxFrames 1000, 900 written and 256
                    // arriving, 100 frames or 800 bytes are kept, and the false returned below
                    // ends the decoding.
                    const qint64 keep = std::min<qint64>(frames, maxFrames - written);
                    if (keep <= 0) return false;
                    const qint64 bytes = keep * kMixChannels * qint64(sizeof(float));
                    if (out.write(static_cast<const char*>(data), bytes) != bytes)
                        throw EncoderError(out.errorString());
                    written += keep;
                    return written < maxFrames;
                });
        } catch (const NotAudioError&) {
            continue;  // no audio in it: skipped without a word
        } catch (const std::exception& e) {
            log::write(QStringLiteral("Melodrift"),
                       QStringLiteral("Audio file left out of the video (%1): %2")
                           .arg(info.fileName(), errorText(e)));
            continue;
        }
        // A source without samples would only count in sourceCount(), so it is dropped.
        if (source->frames == 0) continue;
        frames_ = std::max(frames_, source->frames);
        sources_.push_back(std::move(source));
    }
    if (!sources_.empty()) measureGain();
}

AudioMixdown::~AudioMixdown() = default;

void AudioMixdown::rewind() {
    position_ = 0;
    for (auto& s : sources_) s->file.seek(0);
}

void AudioMixdown::measureGain() {
    // A first pass finds the peak of the sum; only a sum that would clip is
    // scaled down, so a single file keeps its level.
    gain_ = 1.0f;
    std::vector<float> block(4096 * kMixChannels);
    float peak = 0.0f;
    for (int n; (n = read(block.data(), 4096)) > 0;) {
        for (int i = 0; i < n * kMixChannels; ++i) peak = std::max(peak, std::fabs(block[i]));
    }
    if (peak > 1.0f) gain_ = 0.999f / peak;
    rewind();
}

int AudioMixdown::read(float* interleaved, int count) {
    // May be less than count near the end: with 1000 frames in all and position_ at 900, a request
    // for 256 gives 100.
    const int n = int(std::min<qint64>(count, frames_ - position_));
    if (n <= 0) return 0;
    // Sources are added onto silence, so one that has already ended simply contributes nothing.
    std::fill(interleaved, interleaved + size_t(n) * kMixChannels, 0.0f);
    scratch_.resize(size_t(n) * kMixChannels);
    for (auto& s : sources_) {
        if (position_ >= s->frames) continue;
        // In bytes, 4 for each float. For n = 100 at position 900, a source of 950 frames gives 50
        // * 2 * 4 = 400 bytes.
        const qint64 want = std::min<qint64>(n, s->frames - position_) * kMixChannels * 4;
        const qint64 got = s->file.read(reinterpret_cast<char*>(scratch_.data()), want);
        // A failed read returns -1 and is counted as no samples.
        for (qint64 i = 0; i < std::max<qint64>(got, 0) / 4; ++i) interleaved[i] += scratch_[i];
    }
    if (gain_ != 1.0f)
        for (int i = 0; i < n * kMixChannels; ++i) interleaved[i] *= gain_;
    position_ += n;
    return n;
}

}  // namespace md::host
