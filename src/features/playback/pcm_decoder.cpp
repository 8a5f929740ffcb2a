#include "features/playback/pcm_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <memory>

#include "core/errors.h"

namespace md {
namespace {

QString avError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrFreer {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

}  // namespace

std::vector<std::int16_t> decodeToStereoPcm(const QString& path, int sampleRate) {
    AVFormatContext* rawFormat = nullptr;
    const QByteArray file = path.toUtf8();
    int rc = avformat_open_input(&rawFormat, file.constData(), nullptr, nullptr);
    if (rc < 0) throw AppError(QStringLiteral("cannot open ") + path + QStringLiteral(": ") + avError(rc));
    std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    if ((rc = avformat_find_stream_info(format.get(), nullptr)) < 0)
        throw AppError(QStringLiteral("cannot read ") + path + QStringLiteral(": ") + avError(rc));
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) throw AppError(QStringLiteral("no audio stream in ") + path);

    std::unique_ptr<AVCodecContext, CodecFreer> ctx(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(ctx.get(), format->streams[stream]->codecpar);
    // Mono WAV comes with an unspecified layout that the resampler refuses.
    if (ctx->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int n = ctx->ch_layout.nb_channels > 0 ? ctx->ch_layout.nb_channels : 1;
        av_channel_layout_uninit(&ctx->ch_layout);
        av_channel_layout_default(&ctx->ch_layout, n);
    }
    if ((rc = avcodec_open2(ctx.get(), codec, nullptr)) < 0)
        throw AppError(QStringLiteral("cannot decode ") + path + QStringLiteral(": ") + avError(rc));

    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* rawSwr = nullptr;
    rc = swr_alloc_set_opts2(&rawSwr, &stereo, AV_SAMPLE_FMT_S16, sampleRate, &ctx->ch_layout,
                             ctx->sample_fmt, ctx->sample_rate, 0, nullptr);
    std::unique_ptr<SwrContext, SwrFreer> swr(rawSwr);
    if (rc < 0 || swr_init(swr.get()) < 0) throw AppError(QStringLiteral("cannot resample ") + path);

    std::vector<std::int16_t> out;
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    auto drain = [&] {
        while (avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
            const int capacity = swr_get_out_samples(swr.get(), frame->nb_samples);
            const size_t at = out.size();
            out.resize(at + size_t(capacity) * 2);
            auto* dst = reinterpret_cast<uint8_t*>(out.data() + at);
            const int got = swr_convert(swr.get(), &dst, capacity,
                                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            out.resize(at + size_t(std::max(got, 0)) * 2);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(ctx.get(), packet.get()) == 0) drain();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(ctx.get(), nullptr);
    drain();
    // Flush what the resampler still holds.
    const int tail = swr_get_out_samples(swr.get(), 0);
    if (tail > 0) {
        const size_t at = out.size();
        out.resize(at + size_t(tail) * 2);
        auto* dst = reinterpret_cast<uint8_t*>(out.data() + at);
        const int got = swr_convert(swr.get(), &dst, tail, nullptr, 0);
        out.resize(at + size_t(std::max(got, 0)) * 2);
    }
    return out;
}

}  // namespace md
