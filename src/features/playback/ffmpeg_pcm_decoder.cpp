/*
 * Decodes the best audio stream of a file to interleaved stereo at the requested rate and format.
 * Packets go from the demuxer to the decoder, its frames through the resampler, and the converted
 * blocks to a sink that can end the run by returning false. One entry point streams without a
 * length limit; the other collects 16-bit samples in a vector, skips decoding errors and enforces
 * the recording limit. At the end the decoder is flushed before the resampler, since the decoder's
 * last frames still have to pass through it.
 */
#include "features/playback/ffmpeg_pcm_decoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <QFile>
#include <cmath>
#include <functional>
#include <memory>

#include "shared/utils/av_handles.h"

namespace md {
namespace {

QString tooLongText() {
    return QStringLiteral(
               "This recording is longer than %1 minutes; recordings of up to %1 "
               "minutes can be played.")
        .arg(kMaxRecordingMinutes);
}

// The length the container declares, in seconds; 0 when it says none.
double declaredSeconds(const AVFormatContext* input, int stream) {
    // The stream's own duration counts in its time base, so 441000 ticks of 1/44100 s are 10 s.
    // The container's duration is the fallback and counts in AV_TIME_BASE units.
    const AVStream* s = input->streams[stream];
    if (s->duration > 0 && s->time_base.den > 0) return double(s->duration) * av_q2d(s->time_base);
    if (input->duration > 0) return double(input->duration) / AV_TIME_BASE;
    return 0;
}

// `maxSeconds` 0: no limit. `declared` hears the length the file declares
// (0 for none) before decoding starts.
void streamPcm(const QString& path, int sampleRate, PcmFormat format, DecodeFailures failures,
               const PcmSink& sink, int maxSeconds,
               const std::function<void(double)>& declared = {}) {
    const bool strict = failures == DecodeFailures::fail;
    AVFormatContext* rawFormat = nullptr;
    const QByteArray file = QFile::encodeName(path);
    int rc = avformat_open_input(&rawFormat, file.constData(), nullptr, nullptr);
    // avformat_open_input frees its context on failure, so there is nothing to release before this
    // throw.
    if (rc < 0)
        throw NotAudioError(QStringLiteral("cannot open ") + path + QStringLiteral(": ") +
                            av::errorText(rc));
    av::Input input(rawFormat);
    if ((rc = avformat_find_stream_info(input.get(), nullptr)) < 0)
        throw NotAudioError(QStringLiteral("cannot read ") + path + QStringLiteral(": ") +
                            av::errorText(rc));
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) throw NotAudioError(QStringLiteral("no audio stream in ") + path);
    const double length = declaredSeconds(input.get(), stream);
    // Refusing here spares the decoding of a file that already admits to being too long. A
    // declared length of 0 passes and is caught by the frame count below.
    if (maxSeconds > 0 && length > maxSeconds) throw RecordingTooLongError(tooLongText());
    if (declared) declared(length);

    av::CodecContext ctx(avcodec_alloc_context3(codec));
    if (!ctx) throw AppError(QStringLiteral("cannot decode ") + path);
    avcodec_parameters_to_context(ctx.get(), input->streams[stream]->codecpar);
    // Mono WAV comes with an unspecified layout that the resampler refuses.
    if (ctx->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int n = ctx->ch_layout.nb_channels > 0 ? ctx->ch_layout.nb_channels : 1;
        av_channel_layout_uninit(&ctx->ch_layout);
        av_channel_layout_default(&ctx->ch_layout, n);
    }
    if ((rc = avcodec_open2(ctx.get(), codec, nullptr)) < 0)
        throw AppError(QStringLiteral("cannot decode ") + path + QStringLiteral(": ") +
                       av::errorText(rc));

    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const AVSampleFormat outFormat =
        format == PcmFormat::s16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
    // A frame is one sample for both channels: 4 bytes as s16, 8 as float.
    const int frameBytes = 2 * av_get_bytes_per_sample(outFormat);
    SwrContext* rawSwr = nullptr;
    rc = swr_alloc_set_opts2(&rawSwr, &stereo, outFormat, sampleRate, &ctx->ch_layout,
                             ctx->sample_fmt, ctx->sample_rate, 0, nullptr);
    av::Swr swr(rawSwr);
    if (rc < 0 || swr_init(swr.get()) < 0)
        throw AppError(QStringLiteral("cannot resample ") + path);

    const auto fail = [&](int code) {
        throw AppError(QStringLiteral("cannot decode ") + path + QStringLiteral(": ") +
                       av::errorText(code));
    };
    std::vector<uint8_t> buffer;
    // A length the container does not declare, or declares falsely, is
    // counted as it is decoded.
    const std::int64_t maxFrames = std::int64_t(maxSeconds) * sampleRate;
    std::int64_t frames = 0;
    // Converts and hands on; false once the sink wants no more.
    const auto put = [&](const uint8_t** data, int samples) {
        // This is an upper bound that includes samples the resampler kept from earlier calls. The
        // count really written is `got`, and only that many frames reach the sink.
        const int capacity = swr_get_out_samples(swr.get(), samples);
        if (capacity <= 0) return true;
        buffer.resize(size_t(capacity) * frameBytes);
        uint8_t* dst = buffer.data();
        const int got = swr_convert(swr.get(), &dst, capacity, data, samples);
        if (got < 0 && strict) fail(got);
        if (got <= 0) return true;
        frames += got;
        // Checked before the sink is called, so the block that crosses the limit is not handed on.
        if (maxSeconds > 0 && frames > maxFrames) throw RecordingTooLongError(tooLongText());
        return sink(buffer.data(), got);
    };
    av::Packet packet(av_packet_alloc());
    av::Frame frame(av_frame_alloc());
    // Takes out every frame the decoder has ready, which also makes room for the next packet.
    // EAGAIN means it wants more input and AVERROR_EOF that it is flushed; both return true. False
    // comes back just when the sink wants no more.
    const auto drain = [&] {
        for (;;) {
            const int r = avcodec_receive_frame(ctx.get(), frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) {
                if (strict) fail(r);
                return true;
            }
            const bool more =
                put(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame.get());
            if (!more) return false;
        }
    };
    for (;;) {
        rc = av_read_frame(input.get(), packet.get());
        if (rc < 0) {
            // In skip mode a read error is treated like the end of the file: what was decoded so
            // far is still flushed and delivered.
            if (rc != AVERROR_EOF && strict) fail(rc);
            break;
        }
        bool more = true;
        if (packet->stream_index == stream) {
            const int sent = avcodec_send_packet(ctx.get(), packet.get());
            // In skip mode a packet the decoder refuses is passed over and reading goes on with
            // the next one.
            if (sent < 0 && strict) {
                av_packet_unref(packet.get());
                fail(sent);
            }
            if (sent == 0) more = drain();
        }
        av_packet_unref(packet.get());
        if (!more) return;
    }
    // A null packet puts the decoder into draining mode, so that it gives up the frames it held
    // back for reordering or delay.
    avcodec_send_packet(ctx.get(), nullptr);
    if (!drain()) return;
    put(nullptr, 0);  // what the resampler still holds
}

}  // namespace

void ffmpegStreamStereoPcm(const QString& path, int sampleRate, PcmFormat format,
                           DecodeFailures failures, const PcmSink& sink) {
    streamPcm(path, sampleRate, format, failures, sink, 0);
}

std::vector<std::int16_t> ffmpegDecodeToStereoPcm(const QString& path, int sampleRate) {
    std::vector<std::int16_t> out;
    // The sink's count is in frames, so each block appends twice as many values, left and right in
    // turn.
    streamPcm(
        path, sampleRate, PcmFormat::s16, DecodeFailures::skip,
        [&out](const void* data, int frames) {
            const auto* samples = static_cast<const std::int16_t*>(data);
            out.insert(out.end(), samples, samples + size_t(frames) * 2);
            return true;
        },
        kMaxRecordingMinutes * 60,
        [&out, sampleRate](double seconds) {
            // Room for the whole file at once: growing by doubling would
            // hold one and a half copies of a long recording at the end.
            // Without a length, room for the longest; pages never written
            // take no memory.
            const double room = seconds > 0 ? seconds * 1.01 : kMaxRecordingMinutes * 60.0;
            // The extra 1% and the 4096 values absorb a slightly short declared length. For 10 s
            // at 44100 Hz this reserves about 445,410 frames, or some 895,000 values. A longer
            // result still fits, at the price of a reallocation.
            out.reserve(size_t(std::ceil(room * sampleRate)) * 2 + 4096);
        });
    // Shrinking copies the samples, so it is asked for just when more than half of the room, plus
    // 65536 values, went unused.
    if (out.capacity() > 2 * out.size() + 65536) out.shrink_to_fit();
    return out;
}

}  // namespace md

// Applying extern "C" directly gives this constant external linkage, which a namespace-scope const
// otherwise lacks, and an unmangled name to look up. The two pointers are matched to the entry's
// fields by position.
extern "C" Q_DECL_EXPORT const md::PcmDecodingEntry melodrift_pcm_decoding = {
    &md::ffmpegStreamStereoPcm, &md::ffmpegDecodeToStereoPcm};
