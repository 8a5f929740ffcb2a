#include "video_export/audio_mixdown.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "video_export/av_handles.h"
#include "video_export/encoder_error.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace md::host {

struct AudioMixdown::Source {
    QTemporaryFile file;
    qint64 frames = 0;
};

namespace {

// Decodes one file into `out` as interleaved stereo float at the mix rate.
// Returns false when the file holds no audio stream (skipped without a word);
// throws EncoderError when decoding fails part-way.
bool decodeFile(const QString& path, qint64 maxFrames, QFile& out, qint64& written) {
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, name.constData(), nullptr, nullptr) < 0) return false;
    av::Input in(raw);
    if (avformat_find_stream_info(in.get(), nullptr) < 0) return false;
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(in.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) return false;
    av::CodecContext dec(avcodec_alloc_context3(decoder));
    if (!dec) throw EncoderError(QStringLiteral("Cannot allocate decoder"));
    checkAv(avcodec_parameters_to_context(dec.get(), in->streams[index]->codecpar), "decoder");
    // Mono WAV comes without a layout, which the resampler refuses.
    if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&dec->ch_layout, dec->ch_layout.nb_channels);
    checkAv(avcodec_open2(dec.get(), decoder, nullptr), "open decoder");

    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* rawSwr = nullptr;
    checkAv(swr_alloc_set_opts2(&rawSwr, &stereo, AV_SAMPLE_FMT_FLT, kMixRate, &dec->ch_layout,
                                dec->sample_fmt, dec->sample_rate, 0, nullptr),
            "resampler");
    av::Swr swr(rawSwr);
    checkAv(swr_init(swr.get()), "resampler");

    av::Packet packet(av_packet_alloc());
    av::Frame frame(av_frame_alloc());
    std::vector<float> buffer;
    written = 0;
    auto put = [&](const uint8_t** data, int samples) {
        const int capacity = swr_get_out_samples(swr.get(), samples);
        if (capacity <= 0) return;
        buffer.resize(size_t(capacity) * kMixChannels);
        uint8_t* outData[1] = {reinterpret_cast<uint8_t*>(buffer.data())};
        const int got =
            checkAv(swr_convert(swr.get(), outData, capacity, data, samples), "resample");
        const qint64 keep = std::min<qint64>(got, maxFrames - written);
        if (keep <= 0) return;
        const qint64 bytes = keep * kMixChannels * qint64(sizeof(float));
        if (out.write(reinterpret_cast<const char*>(buffer.data()), bytes) != bytes)
            throw EncoderError(out.errorString());
        written += keep;
    };
    auto receive = [&] {
        for (;;) {
            const int rc = avcodec_receive_frame(dec.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            checkAv(rc, "decode");
            put(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame.get());
        }
    };
    for (;;) {
        if (written >= maxFrames) return true;
        const int rc = av_read_frame(in.get(), packet.get());
        if (rc == AVERROR_EOF) break;
        checkAv(rc, "read");
        if (packet->stream_index == index) {
            const int sent = avcodec_send_packet(dec.get(), packet.get());
            av_packet_unref(packet.get());
            checkAv(sent, "decode");
            receive();
        } else {
            av_packet_unref(packet.get());
        }
    }
    checkAv(avcodec_send_packet(dec.get(), nullptr), "decode");
    receive();
    put(nullptr, 0);  // what the resampler still holds
    return true;
}

}  // namespace

AudioMixdown::AudioMixdown(const QStringList& paths, qint64 maxFrames, const QString& workDir) {
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile()) continue;
        auto source = std::make_unique<Source>();
        source->file.setFileTemplate(workDir + QStringLiteral("/melodrift_mix_XXXXXX.f32"));
        if (!source->file.open()) throw EncoderError(source->file.errorString());
        try {
            if (!decodeFile(path, maxFrames, source->file, source->frames)) continue;
        } catch (const EncoderError& e) {
            log::write(QStringLiteral("Melodrift"),
                       QStringLiteral("Audio file left out of the video (%1): %2")
                           .arg(info.fileName(), e.message()));
            continue;
        }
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
    const int n = int(std::min<qint64>(count, frames_ - position_));
    if (n <= 0) return 0;
    std::fill(interleaved, interleaved + size_t(n) * kMixChannels, 0.0f);
    scratch_.resize(size_t(n) * kMixChannels);
    for (auto& s : sources_) {
        if (position_ >= s->frames) continue;
        const qint64 want = std::min<qint64>(n, s->frames - position_) * kMixChannels * 4;
        const qint64 got = s->file.read(reinterpret_cast<char*>(scratch_.data()), want);
        for (qint64 i = 0; i < std::max<qint64>(got, 0) / 4; ++i) interleaved[i] += scratch_[i];
    }
    if (gain_ != 1.0f)
        for (int i = 0; i < n * kMixChannels; ++i) interleaved[i] *= gain_;
    position_ += n;
    return n;
}

}  // namespace md::host
