#include "audio_trim.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <stdio.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace md::host {
namespace {

constexpr int kFallbackRate = 44100;
constexpr qint64 kSeekMarginMs = 1000;

QString avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

void check(int code, const char* what) {
    if (code < 0)
        throw TrimError(QStringLiteral("%1: %2").arg(QString::fromUtf8(what), avError(code)));
}

struct Demuxer {
    AVFormatContext* ctx = nullptr;
    ~Demuxer() { avformat_close_input(&ctx); }
};
struct Codec {
    AVCodecContext* ctx = nullptr;
    ~Codec() { avcodec_free_context(&ctx); }
};
struct Muxer {
    AVFormatContext* ctx = nullptr;
    ~Muxer() {
        if (!ctx) return;
        if (ctx->pb) avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};
struct Resampler {
    SwrContext* ctx = nullptr;
    ~Resampler() { swr_free(&ctx); }
};
struct Fifo {
    AVAudioFifo* fifo = nullptr;
    ~Fifo() {
        if (fifo) av_audio_fifo_free(fifo);
    }
};
struct Frame {
    AVFrame* f = av_frame_alloc();
    ~Frame() { av_frame_free(&f); }
};
struct Packet {
    AVPacket* p = av_packet_alloc();
    ~Packet() { av_packet_free(&p); }
};

int pickRate(const AVCodec* encoder, int wanted) {
    if (!encoder->supported_samplerates) return wanted > 0 ? wanted : kFallbackRate;
    for (const int* r = encoder->supported_samplerates; *r; ++r)
        if (*r == wanted) return wanted;
    return kFallbackRate;
}

// Everything one trim holds; members are released in reverse order.
class Trim {
public:
    Trim(const QString& input, const QString& partial, qint64 startMs, qint64 endMs)
        : startMs_(startMs), endMs_(endMs) {
        openInput(input);
        openOutput(partial);
    }

    // Returns the number of samples written.
    int64_t run() {
        check(avformat_write_header(out_.ctx, nullptr), "Cannot start the output file");
        seekNear();
        Packet packet;
        bool done = false;
        while (!done) {
            const int r = av_read_frame(in_.ctx, packet.p);
            if (r == AVERROR_EOF) break;
            check(r, "Cannot read the input");
            if (packet.p->stream_index == stream_) {
                const int sent = avcodec_send_packet(dec_.ctx, packet.p);
                // A damaged packet is skipped, as players do.
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
                    check(sent, "Cannot decode the input");
                done = receiveDecoded();
            }
            av_packet_unref(packet.p);
        }
        if (!done) {
            avcodec_send_packet(dec_.ctx, nullptr);
            done = receiveDecoded();
        }
        if (!done) take(nullptr, 0);  // what the resampler still holds
        drainFifo(true);
        encode(nullptr);
        if (written_ == 0)
            throw TrimError(QStringLiteral("The time range lies outside the recording."));
        check(av_write_trailer(out_.ctx), "Cannot finish the output file");
        check(avio_closep(&out_.ctx->pb), "Cannot write the output file");
        return written_;
    }

private:
    void openInput(const QString& path) {
        check(avformat_open_input(&in_.ctx, QFile::encodeName(path).constData(), nullptr, nullptr),
              "Cannot open the input file");
        check(avformat_find_stream_info(in_.ctx, nullptr), "Cannot read the input file");
        const AVCodec* decoder = nullptr;
        stream_ = av_find_best_stream(in_.ctx, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (stream_ < 0 || !decoder) throw TrimError(QStringLiteral("The input has no audio."));
        AVStream* st = in_.ctx->streams[stream_];
        dec_.ctx = avcodec_alloc_context3(decoder);
        if (!dec_.ctx) throw TrimError(QStringLiteral("Out of memory"));
        check(avcodec_parameters_to_context(dec_.ctx, st->codecpar), "Cannot decode the input");
        dec_.ctx->pkt_timebase = st->time_base;
        check(avcodec_open2(dec_.ctx, decoder, nullptr), "Cannot decode the input");
        // Mono WAV comes without a layout; the resampler needs one.
        if (dec_.ctx->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            const int n = dec_.ctx->ch_layout.nb_channels;
            av_channel_layout_uninit(&dec_.ctx->ch_layout);
            av_channel_layout_default(&dec_.ctx->ch_layout, n > 0 ? n : 1);
        }
        startTime_ = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    }

    void openOutput(const QString& path) {
        const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
        if (!encoder) throw TrimError(QStringLiteral("No AAC encoder is available."));
        enc_.ctx = avcodec_alloc_context3(encoder);
        if (!enc_.ctx) throw TrimError(QStringLiteral("Out of memory"));
        rate_ = pickRate(encoder, dec_.ctx->sample_rate);
        const int channels = std::clamp(dec_.ctx->ch_layout.nb_channels, 1, 2);
        av_channel_layout_default(&enc_.ctx->ch_layout, channels);
        enc_.ctx->sample_rate = rate_;
        enc_.ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
        enc_.ctx->bit_rate = 64000 * channels;
        enc_.ctx->time_base = AVRational{1, rate_};

        check(avformat_alloc_output_context2(&out_.ctx, nullptr, "ipod",
                                             QFile::encodeName(path).constData()),
              "Cannot create the M4A container");
        if (out_.ctx->oformat->flags & AVFMT_GLOBALHEADER)
            enc_.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(enc_.ctx, encoder, nullptr), "Cannot start the AAC encoder");
        AVStream* os = avformat_new_stream(out_.ctx, nullptr);
        if (!os) throw TrimError(QStringLiteral("Out of memory"));
        check(avcodec_parameters_from_context(os->codecpar, enc_.ctx),
              "Cannot start the AAC encoder");
        os->time_base = enc_.ctx->time_base;
        check(avio_open(&out_.ctx->pb, QFile::encodeName(path).constData(), AVIO_FLAG_WRITE),
              "Cannot write the output file");

        check(swr_alloc_set_opts2(&swr_.ctx, &enc_.ctx->ch_layout, AV_SAMPLE_FMT_FLTP, rate_,
                                  &dec_.ctx->ch_layout, dec_.ctx->sample_fmt, dec_.ctx->sample_rate,
                                  0, nullptr),
              "Cannot convert the input");
        check(swr_init(swr_.ctx), "Cannot convert the input");
        fifo_.fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, 4096);
        if (!fifo_.fifo) throw TrimError(QStringLiteral("Out of memory"));
        first_ = av_rescale(startMs_, rate_, 1000);
        last_ = av_rescale(endMs_, rate_, 1000);
    }

    // Starts decoding shortly before the range instead of at the top.
    void seekNear() {
        if (startMs_ <= kSeekMarginMs) return;
        AVStream* st = in_.ctx->streams[stream_];
        const int64_t ts =
            startTime_ + av_rescale_q(startMs_ - kSeekMarginMs, AVRational{1, 1000}, st->time_base);
        if (av_seek_frame(in_.ctx, stream_, ts, AVSEEK_FLAG_BACKWARD) >= 0)
            avcodec_flush_buffers(dec_.ctx);
    }

    // True once the range is complete.
    bool receiveDecoded() {
        Frame frame;
        for (;;) {
            const int r = avcodec_receive_frame(dec_.ctx, frame.f);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return false;
            check(r, "Cannot decode the input");
            if (position_ < 0) {
                const int64_t ts = frame.f->best_effort_timestamp;
                position_ =
                    ts == AV_NOPTS_VALUE
                        ? 0
                        : av_rescale_q(ts - startTime_, in_.ctx->streams[stream_]->time_base,
                                       AVRational{1, rate_});
            }
            const bool complete = take(frame.f->extended_data, frame.f->nb_samples);
            av_frame_unref(frame.f);
            if (complete) return true;
        }
    }

    // Resamples, keeps the part inside the range and encodes whole frames.
    bool take(uint8_t** data, int count) {
        const int room = swr_get_out_samples(swr_.ctx, count);
        if (room <= 0) return position_ >= last_;
        const int channels = enc_.ctx->ch_layout.nb_channels;
        buffer_.assign(size_t(channels) * size_t(room), 0.f);
        std::vector<uint8_t*> planes(static_cast<size_t>(channels));
        for (int c = 0; c < channels; ++c)
            planes[size_t(c)] =
                reinterpret_cast<uint8_t*>(buffer_.data() + size_t(c) * size_t(room));
        const int n = swr_convert(swr_.ctx, planes.data(), room,
                                  (const uint8_t**)data, count);
        check(n, "Cannot convert the input");
        if (position_ < 0) position_ = 0;
        const int64_t from = std::max<int64_t>(0, first_ - position_);
        const int64_t to = std::min<int64_t>(n, last_ - position_);
        if (to > from) {
            std::vector<void*> offset(static_cast<size_t>(channels));
            for (int c = 0; c < channels; ++c)
                offset[size_t(c)] = buffer_.data() + size_t(c) * size_t(room) + size_t(from);
            if (av_audio_fifo_write(fifo_.fifo, offset.data(), int(to - from)) < int(to - from))
                throw TrimError(QStringLiteral("Out of memory"));
            drainFifo(false);
        }
        position_ += n;
        return position_ >= last_;
    }

    void drainFifo(bool all) {
        const int size = enc_.ctx->frame_size > 0 ? enc_.ctx->frame_size : 1024;
        while (av_audio_fifo_size(fifo_.fifo) >= size ||
               (all && av_audio_fifo_size(fifo_.fifo) > 0)) {
            const int n = std::min(size, av_audio_fifo_size(fifo_.fifo));
            Frame frame;
            frame.f->nb_samples = n;
            frame.f->format = AV_SAMPLE_FMT_FLTP;
            frame.f->sample_rate = rate_;
            check(av_channel_layout_copy(&frame.f->ch_layout, &enc_.ctx->ch_layout),
                  "Out of memory");
            check(av_frame_get_buffer(frame.f, 0), "Out of memory");
            if (av_audio_fifo_read(fifo_.fifo, reinterpret_cast<void**>(frame.f->data), n) < n)
                throw TrimError(QStringLiteral("Cannot convert the input"));
            // An encoder that wants whole frames gets the last one padded.
            if (n < size && !(enc_.ctx->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
                Frame padded;
                padded.f->nb_samples = size;
                padded.f->format = AV_SAMPLE_FMT_FLTP;
                padded.f->sample_rate = rate_;
                check(av_channel_layout_copy(&padded.f->ch_layout, &enc_.ctx->ch_layout),
                      "Out of memory");
                check(av_frame_get_buffer(padded.f, 0), "Out of memory");
                av_samples_set_silence(padded.f->data, 0, size, padded.f->ch_layout.nb_channels,
                                       AV_SAMPLE_FMT_FLTP);
                av_samples_copy(padded.f->data, frame.f->data, 0, 0, n,
                                padded.f->ch_layout.nb_channels, AV_SAMPLE_FMT_FLTP);
                std::swap(frame.f, padded.f);
            }
            frame.f->pts = nextPts_;
            nextPts_ += frame.f->nb_samples;
            written_ += n;
            encode(frame.f);
        }
    }

    void encode(AVFrame* frame) {
        if (!frame && nextPts_ == 0) return;  // nothing was ever sent
        check(avcodec_send_frame(enc_.ctx, frame), "Cannot encode AAC");
        Packet packet;
        for (;;) {
            const int r = avcodec_receive_packet(enc_.ctx, packet.p);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            check(r, "Cannot encode AAC");
            packet.p->stream_index = 0;
            av_packet_rescale_ts(packet.p, enc_.ctx->time_base, out_.ctx->streams[0]->time_base);
            check(av_interleaved_write_frame(out_.ctx, packet.p), "Cannot write the output file");
        }
    }

    qint64 startMs_, endMs_;
    Demuxer in_;
    Codec dec_;
    Codec enc_;
    Muxer out_;
    Resampler swr_;
    Fifo fifo_;
    std::vector<float> buffer_;
    int stream_ = -1;
    int rate_ = kFallbackRate;
    int64_t startTime_ = 0;
    int64_t first_ = 0, last_ = 0;
    int64_t position_ = -1;
    int64_t nextPts_ = 0;
    int64_t written_ = 0;
};

// Moves the finished file into place unless something already stands there.
void publish(const QString& partial, const QString& output) {
    const QByteArray from = QFile::encodeName(partial);
    const QByteArray to = QFile::encodeName(output);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return;
    if (errno == EEXIST) throw TrimError(QStringLiteral("The output file already exists."));
    // File systems without the no-replace rename: a hard link refuses too.
    if (errno == EINVAL || errno == ENOSYS) {
        if (::link(from.constData(), to.constData()) == 0) return;
        if (errno == EEXIST) throw TrimError(QStringLiteral("The output file already exists."));
    }
    throw TrimError(QStringLiteral("Cannot write the output file: ") +
                    QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

void trimToM4a(const QString& inputPath, const QString& outputPath, qint64 startMs, qint64 endMs) {
    startMs = std::max<qint64>(0, startMs);
    if (endMs <= startMs) throw TrimError(QStringLiteral("The time range is empty."));
    if (outputPath.isEmpty()) throw TrimError(QStringLiteral("No output file was given."));
    const QFileInfo target(outputPath);
    if (target.exists() || target.isSymLink())
        throw TrimError(QStringLiteral("The output file already exists."));
    // Written beside the target, then moved into place in one step, so a
    // failure leaves no half file at the chosen path.
    QTemporaryFile partial(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                           QStringLiteral(".partial-XXXXXX"));
    if (!partial.open())
        throw TrimError(QStringLiteral("Cannot write the output file: ") + partial.errorString());
    partial.close();
    {
        Trim trim(inputPath, partial.fileName(), startMs, endMs);
        trim.run();
    }
    publish(partial.fileName(), outputPath);
}

}  // namespace md::host
