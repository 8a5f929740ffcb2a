/*
 * Cuts a time range out of a recording and stores it as AAC in an M4A file. trimToM4a checks the
 * request, lets one Trim object fill a temporary file beside the target and then has publish move
 * it into place. Inside Trim, packets pass from the demuxer to the decoder, take resamples and
 * crops the samples, a FIFO regroups them into encoder-sized frames, and encode hands the packets
 * to the muxer. The running sample position, counted at the output rate, decides what is kept and
 * when reading can stop. FFmpeg failures surface as TrimError.
 */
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

#include "shared/utils/av_handles.h"

namespace md::host {
namespace {

constexpr int kFallbackRate = 44100;
// The seek aims this far ahead of the wanted start; the surplus audio is decoded and then cropped
// in take.
constexpr qint64 kSeekMarginMs = 1000;

// FFmpeg reports errors as negative codes, so zero and positive results, such as sample counts,
// pass.
void check(int code, const char* what) {
    if (code < 0)
        throw TrimError(QStringLiteral("%1: %2").arg(QString::fromUtf8(what), av::errorText(code)));
}

// Keeps the wanted rate only on an exact match in the encoder's zero-terminated list, and
// otherwise falls back to 44100. An encoder without a list gets any positive rate as it is.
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
        // The input comes first because openOutput takes its rate, channel count and resampler
        // source format from the opened decoder.
        openInput(input);
        openOutput(partial);
    }

    // Returns the number of samples written.
    int64_t run() {
        // Must precede every packet. The muxer may change the stream's time base here, which is
        // why encode rescales to the stream's value and not to the one set in openOutput.
        check(avformat_write_header(out_.get(), nullptr), "Cannot start the output file");
        seekNear();
        av::Packet packet(av_packet_alloc());
        bool done = false;
        while (!done) {
            const int r = av_read_frame(in_.get(), packet.get());
            if (r == AVERROR_EOF) break;
            check(r, "Cannot read the input");
            if (packet->stream_index == stream_) {
                // receiveDecoded empties the decoder after each packet, so the next packet finds
                // room.
                const int sent = avcodec_send_packet(dec_.get(), packet.get());
                // A damaged packet is skipped, as players do.
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
                    check(sent, "Cannot decode the input");
                done = receiveDecoded();
            }
            av_packet_unref(packet.get());
        }
        if (!done) {
            // A null packet switches the decoder to draining, which releases the frames it still
            // holds back. This is needed only when the input ended before the range did.
            avcodec_send_packet(dec_.get(), nullptr);
            done = receiveDecoded();
        }
        if (!done) take(nullptr, 0);  // what the resampler still holds
        // The short remainder has to reach the encoder before the null frame does, because the
        // encoder accepts no more audio once it is being flushed.
        drainFifo(true);
        encode(nullptr);
        // Nothing fell inside the range, for instance a start of 60 s in a 40 s recording.
        // Throwing here lets the caller drop the temporary file.
        if (written_ == 0)
            throw TrimError(QStringLiteral("The time range lies outside the recording."));
        check(av_write_trailer(out_.get()), "Cannot finish the output file");
        // Buffered bytes may reach the disk only at closing, so this result is checked like any
        // write; the call also sets the pointer to null.
        check(avio_closep(&out_->pb), "Cannot write the output file");
        return written_;
    }

private:
    void openInput(const QString& path) {
        AVFormatContext* input = nullptr;
        check(avformat_open_input(&input, QFile::encodeName(path).constData(), nullptr, nullptr),
              "Cannot open the input file");
        in_.reset(input);
        check(avformat_find_stream_info(in_.get(), nullptr), "Cannot read the input file");
        const AVCodec* decoder = nullptr;
        stream_ = av_find_best_stream(in_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (stream_ < 0 || !decoder) throw TrimError(QStringLiteral("The input has no audio."));
        AVStream* st = in_->streams[stream_];
        dec_.reset(avcodec_alloc_context3(decoder));
        if (!dec_) throw TrimError(QStringLiteral("Out of memory"));
        check(avcodec_parameters_to_context(dec_.get(), st->codecpar), "Cannot decode the input");
        // Gives the decoder the unit of the packet timestamps, from which it derives the frame
        // timestamps.
        dec_->pkt_timebase = st->time_base;
        check(avcodec_open2(dec_.get(), decoder, nullptr), "Cannot decode the input");
        // Mono WAV comes without a layout; the resampler needs one.
        if (dec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            const int n = dec_->ch_layout.nb_channels;
            av_channel_layout_uninit(&dec_->ch_layout);
            av_channel_layout_default(&dec_->ch_layout, n > 0 ? n : 1);
        }
        // Some streams do not begin at timestamp 0. Subtracting this origin later makes position 0
        // the start of the recording.
        startTime_ = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    }

    void openOutput(const QString& path) {
        const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
        if (!encoder) throw TrimError(QStringLiteral("No AAC encoder is available."));
        enc_.reset(avcodec_alloc_context3(encoder));
        if (!enc_) throw TrimError(QStringLiteral("Out of memory"));
        rate_ = pickRate(encoder, dec_->sample_rate);
        // Mono stays mono, and anything wider is mixed down to stereo by the resampler. The bit
        // rate follows: 64000 for mono, 128000 for stereo.
        const int channels = std::clamp(dec_->ch_layout.nb_channels, 1, 2);
        av_channel_layout_default(&enc_->ch_layout, channels);
        enc_->sample_rate = rate_;
        enc_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        enc_->bit_rate = 64000 * channels;
        // One tick is one sample, so the frame timestamps are plain sample counts.
        enc_->time_base = AVRational{1, rate_};

        AVFormatContext* output = nullptr;
        check(avformat_alloc_output_context2(&output, nullptr, "ipod",
                                             QFile::encodeName(path).constData()),
              "Cannot create the M4A container");
        out_.reset(output);
        // Such a container keeps the codec configuration in its header and not in the packets. The
        // flag takes effect only if set before the encoder is opened.
        if (out_->oformat->flags & AVFMT_GLOBALHEADER) enc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(enc_.get(), encoder, nullptr), "Cannot start the AAC encoder");
        AVStream* os = avformat_new_stream(out_.get(), nullptr);
        if (!os) throw TrimError(QStringLiteral("Out of memory"));
        check(avcodec_parameters_from_context(os->codecpar, enc_.get()),
              "Cannot start the AAC encoder");
        os->time_base = enc_->time_base;
        check(avio_open(&out_->pb, QFile::encodeName(path).constData(), AVIO_FLAG_WRITE),
              "Cannot write the output file");

        SwrContext* swr = nullptr;
        check(
            swr_alloc_set_opts2(&swr, &enc_->ch_layout, AV_SAMPLE_FMT_FLTP, rate_, &dec_->ch_layout,
                                dec_->sample_fmt, dec_->sample_rate, 0, nullptr),
            "Cannot convert the input");
        swr_.reset(swr);
        check(swr_init(swr_.get()), "Cannot convert the input");
        // 4096 samples is just the starting size; the FIFO grows when more is written.
        fifo_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, 4096));
        if (!fifo_) throw TrimError(QStringLiteral("Out of memory"));
        // Converts milliseconds to samples at the output rate: 1500 ms at 44100 Hz is sample
        // 66150.
        first_ = av_rescale(startMs_, rate_, 1000);
        last_ = av_rescale(endMs_, rate_, 1000);
    }

    // Starts decoding shortly before the range instead of at the top.
    void seekNear() {
        if (startMs_ <= kSeekMarginMs) return;
        AVStream* st = in_->streams[stream_];
        const int64_t ts =
            startTime_ + av_rescale_q(startMs_ - kSeekMarginMs, AVRational{1, 1000}, st->time_base);
        if (av_seek_frame(in_.get(), stream_, ts, AVSEEK_FLAG_BACKWARD) >= 0)
            avcodec_flush_buffers(dec_.get());
    }

    // True once the range is complete.
    bool receiveDecoded() {
        av::Frame frame(av_frame_alloc());
        for (;;) {
            const int r = avcodec_receive_frame(dec_.get(), frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return false;
            check(r, "Cannot decode the input");
            // Only the first decoded frame sets the position, since a seek may land anywhere
            // before the target; from then on take counts samples. Tick 4272000 at 1/48000 becomes
            // sample 3924900 at 44100 Hz.
            if (position_ < 0) {
                const int64_t ts = frame->best_effort_timestamp;
                position_ = ts == AV_NOPTS_VALUE
                                ? 0
                                : av_rescale_q(ts - startTime_, in_->streams[stream_]->time_base,
                                               AVRational{1, rate_});
            }
            const bool complete = take(frame->extended_data, frame->nb_samples);
            av_frame_unref(frame.get());
            if (complete) return true;
        }
    }

    // Resamples, keeps the part inside the range and encodes whole frames.
    bool take(uint8_t** data, int count) {
        // This is an upper bound that includes samples the resampler still holds; the real number
        // comes back from swr_convert.
        const int room = swr_get_out_samples(swr_.get(), count);
        if (room <= 0) return position_ >= last_;
        const int channels = enc_->ch_layout.nb_channels;
        // The channels lie one after another, each with space for room samples, so channel c
        // starts at c * room.
        buffer_.assign(size_t(channels) * size_t(room), 0.f);
        std::vector<uint8_t*> planes(static_cast<size_t>(channels));
        for (int c = 0; c < channels; ++c)
            planes[size_t(c)] =
                reinterpret_cast<uint8_t*>(buffer_.data() + size_t(c) * size_t(room));
        const int n = swr_convert(swr_.get(), planes.data(), room, (const uint8_t**)data, count);
        check(n, "Cannot convert the input");
        if (position_ < 0) position_ = 0;
        // Crops in block coordinates. With first_ at 66150 and a block of 1024 samples at position
        // 66000, from is 150 and the first 150 samples are dropped. A block wholly outside the
        // range gives to <= from and writes nothing.
        const int64_t from = std::max<int64_t>(0, first_ - position_);
        const int64_t to = std::min<int64_t>(n, last_ - position_);
        if (to > from) {
            std::vector<void*> offset(static_cast<size_t>(channels));
            for (int c = 0; c < channels; ++c)
                offset[size_t(c)] = buffer_.data() + size_t(c) * size_t(room) + size_t(from);
            if (av_audio_fifo_write(fifo_.get(), offset.data(), int(to - from)) < int(to - from))
                throw TrimError(QStringLiteral("Out of memory"));
            drainFifo(false);
        }
        // Cropped samples count as well, because the position follows the recording and not the
        // output.
        position_ += n;
        return position_ >= last_;
    }

    // Encodes full frames and, when all is set, the short rest too. With 2500 samples queued and a
    // frame size of 1024, two frames go out and 452 samples wait for the next call or the final
    // drain.
    void drainFifo(bool all) {
        const int size = enc_->frame_size > 0 ? enc_->frame_size : 1024;
        while (av_audio_fifo_size(fifo_.get()) >= size ||
               (all && av_audio_fifo_size(fifo_.get()) > 0)) {
            const int n = std::min(size, av_audio_fifo_size(fifo_.get()));
            // Each round allocates a new frame, as the encoder may keep a reference to the one it
            // was sent.
            av::Frame frame(av_frame_alloc());
            frame->nb_samples = n;
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = rate_;
            check(av_channel_layout_copy(&frame->ch_layout, &enc_->ch_layout), "Out of memory");
            check(av_frame_get_buffer(frame.get(), 0), "Out of memory");
            if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->data), n) < n)
                throw TrimError(QStringLiteral("Cannot convert the input"));
            // An encoder that wants whole frames gets the last one padded.
            if (n < size && !(enc_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
                av::Frame padded(av_frame_alloc());
                padded->nb_samples = size;
                padded->format = AV_SAMPLE_FMT_FLTP;
                padded->sample_rate = rate_;
                check(av_channel_layout_copy(&padded->ch_layout, &enc_->ch_layout),
                      "Out of memory");
                check(av_frame_get_buffer(padded.get(), 0), "Out of memory");
                // Silence fills the whole frame first, then the n real samples overwrite its
                // beginning; after the swap the padded frame is the one sent.
                av_samples_set_silence(padded->data, 0, size, padded->ch_layout.nb_channels,
                                       AV_SAMPLE_FMT_FLTP);
                av_samples_copy(padded->data, frame->data, 0, 0, n, padded->ch_layout.nb_channels,
                                AV_SAMPLE_FMT_FLTP);
                std::swap(frame, padded);
            }
            frame->pts = nextPts_;
            // The timestamp advances by the full frame, padding included, while written_ counts
            // only real samples.
            nextPts_ += frame->nb_samples;
            written_ += n;
            encode(frame.get());
        }
    }

    // Sends one frame, or null to flush, and then writes out whatever packets are ready. The
    // encoder may need several frames before the first packet appears, so getting none is normal.
    void encode(AVFrame* frame) {
        if (!frame && nextPts_ == 0) return;  // nothing was ever sent
        check(avcodec_send_frame(enc_.get(), frame), "Cannot encode AAC");
        av::Packet packet(av_packet_alloc());
        for (;;) {
            const int r = avcodec_receive_packet(enc_.get(), packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            check(r, "Cannot encode AAC");
            packet->stream_index = 0;
            av_packet_rescale_ts(packet.get(), enc_->time_base, out_->streams[0]->time_base);
            // The muxer takes over the packet's data and leaves it blank, so the same packet can
            // be reused without an unref.
            check(av_interleaved_write_frame(out_.get(), packet.get()),
                  "Cannot write the output file");
        }
    }

    qint64 startMs_, endMs_;
    av::Input in_;
    av::CodecContext dec_;
    av::CodecContext enc_;
    av::Output out_;
    av::Swr swr_;
    av::Fifo fifo_;
    std::vector<float> buffer_;
    int stream_ = -1;
    int rate_ = kFallbackRate;
    int64_t startTime_ = 0;
    // The kept range in output samples, with last_ itself excluded.
    int64_t first_ = 0, last_ = 0;
    // Sample position of the next resampled block; -1 means no frame has set it yet.
    int64_t position_ = -1;
    int64_t nextPts_ = 0;
    int64_t written_ = 0;
};

// Moves the finished file into place unless something already stands there.
void publish(const QString& partial, const QString& output) {
    const QByteArray from = QFile::encodeName(partial);
    const QByteArray to = QFile::encodeName(output);
    // The kernel tests for an existing target and renames in one step, so a file created while the
    // trim was running is not overwritten.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return;
    if (errno == EEXIST) throw TrimError(QStringLiteral("The output file already exists."));
    // File systems without the no-replace rename: a hard link refuses too.
    if (errno == EINVAL || errno == ENOSYS) {
        // The link leaves the temporary name in place as a second name, which the QTemporaryFile
        // in trimToM4a removes.
        if (::link(from.constData(), to.constData()) == 0) return;
        if (errno == EEXIST) throw TrimError(QStringLiteral("The output file already exists."));
    }
    throw TrimError(QStringLiteral("Cannot write the output file: ") +
                    QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

void trimToM4a(const QString& inputPath, const QString& outputPath, qint64 startMs, qint64 endMs) {
    // A negative start counts as the beginning: -500 to 2000 trims 0 to 2000.
    startMs = std::max<qint64>(0, startMs);
    if (endMs <= startMs) throw TrimError(QStringLiteral("The time range is empty."));
    if (outputPath.isEmpty()) throw TrimError(QStringLiteral("No output file was given."));
    const QFileInfo target(outputPath);
    // exists follows links and is false for a dangling one, so links are tested separately.
    if (target.exists() || target.isSymLink())
        throw TrimError(QStringLiteral("The output file already exists."));
    // Written beside the target, then moved into place in one step, so a
    // failure leaves no half file at the chosen path.
    QTemporaryFile partial(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                           QStringLiteral(".partial-XXXXXX"));
    if (!partial.open())
        throw TrimError(QStringLiteral("Cannot write the output file: ") + partial.errorString());
    // Closing keeps the file and its name; FFmpeg opens it again by path.
    partial.close();
    {
        // The scope releases all FFmpeg handles before the file is moved.
        Trim trim(inputPath, partial.fileName(), startMs, endMs);
        trim.run();
    }
    publish(partial.fileName(), outputPath);
}

}  // namespace md::host
