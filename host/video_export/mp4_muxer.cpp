/*
 * Joins an already encoded video file and a stereo mix of audio files into one MP4. Video packets
 * are copied as they are, while the mix becomes AAC in steps, either during the mux or beforehand
 * in encodeAudioAhead, whose packets are then replayed in the same steps. writeMp4 drives both
 * kinds through AudioTrack and interleaves them with the video by time. muxVideoWithAudio lets it
 * write a part file and renames that over the output once complete, so a failed mux leaves an
 * earlier output as it was.
 */
#include "video_export/mp4_muxer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "shared/utils/av_handles.h"
#include "video_export/audio_mixdown.h"
#include "video_export/encoder_error.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

namespace md::host {

struct CodecParametersFree {
    // FFmpeg frees through a pointer to the pointer and nulls it; here that is only the local
    // copy.
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
using CodecParameters = std::unique_ptr<AVCodecParameters, CodecParametersFree>;

namespace {

// The stream's own duration comes first, then the container's, which counts in AV_TIME_BASE units:
// 2500000 gives 2.5 s. With neither known the result is 0, and so is the mix length made from it.
double videoSeconds(AVFormatContext* in, AVStream* st) {
    if (st->duration > 0) return st->duration * av_q2d(st->time_base);
    if (in->duration > 0) return double(in->duration) / AV_TIME_BASE;
    return 0.0;
}

// The mix encoded as AAC: one frame of it a step, the packets handed to
// `out` in the encoder's time base. The same steps whether the packets go
// straight into the file or are kept for a later mux.
class AacEncoder {
public:
    explicit AacEncoder(AudioMixdown& mix) : mix_(mix) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec) throw EncoderError::noExportSession();
        ctx_.reset(avcodec_alloc_context3(codec));
        if (!ctx_) throw EncoderError::noExportSession();
        AVCodecContext* c = ctx_.get();
        // FFmpeg's AAC encoder takes planar floats, so step() splits the interleaved mix into two
        // planes.
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->sample_rate = kMixRate;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        checkAv(av_channel_layout_copy(&c->ch_layout, &stereo));
        c->bit_rate = 192000;
        // One tick per sample, so a frame's pts is the number of samples before it.
        c->time_base = AVRational{1, kMixRate};
        // Only ever muxed into MP4, which keeps the codec's setup in its header.
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        checkAv(avcodec_open2(c, codec, nullptr));
        // Known only once the codec is open; 0 means that the encoder sets no fixed size.
        frameSize_ = c->frame_size > 0 ? c->frame_size : 1024;
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!frame_ || !packet_) throw EncoderError::noExportSession();
        interleaved_.resize(size_t(frameSize_) * kMixChannels);
    }

    const AVCodecContext* context() const { return ctx_.get(); }
    bool done() const { return done_; }
    // Seconds of audio handed to the encoder so far.
    double seconds() const { return double(samples_) / kMixRate; }

    // Encodes one more frame of the mix (or the encoder's tail at the end).
    void step(const std::function<void(AVPacket*)>& out) {
        // A frame shorter than frameSize_ is accepted only as the last one, so the mix has to fill
        // every frame before it.
        const int n = mix_.read(interleaved_.data(), frameSize_);
        if (n == 0) {
            // A null frame starts the encoder's draining: the packets it still holds come out, and
            // no frame may follow, hence done_.
            checkAv(avcodec_send_frame(ctx_.get(), nullptr));
            drain(out);
            done_ = true;
            return;
        }
        AVFrame* f = frame_.get();
        // Drops this side's reference to the previous buffers and resets the fields. The encoder
        // may still hold those samples, so each frame gets new buffers instead of overwriting
        // them.
        av_frame_unref(f);
        f->format = AV_SAMPLE_FMT_FLTP;
        f->sample_rate = kMixRate;
        f->nb_samples = n;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        checkAv(av_channel_layout_copy(&f->ch_layout, &stereo));
        checkAv(av_frame_get_buffer(f, 0));
        auto* left = reinterpret_cast<float*>(f->data[0]);
        auto* right = reinterpret_cast<float*>(f->data[1]);
        for (int i = 0; i < n; ++i) {
            left[i] = interleaved_[size_t(i) * 2];
            right[i] = interleaved_[size_t(i) * 2 + 1];
        }
        // With 1024 samples a frame, pts runs 0, 1024, 2048, and seconds() gives about 0.023 after
        // the first frame.
        f->pts = samples_;
        samples_ += n;
        checkAv(avcodec_send_frame(ctx_.get(), f));
        drain(out);
    }

private:
    // One frame may yield no packet or several. EAGAIN means the encoder wants more input, EOF
    // that its tail is out; both end the loop normally.
    void drain(const std::function<void(AVPacket*)>& out) {
        for (;;) {
            const int rc = avcodec_receive_packet(ctx_.get(), packet_.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            checkAv(rc);
            // The packet is only lent for this call and is unreferenced right after, so a receiver
            // that keeps it must clone it.
            out(packet_.get());
            av_packet_unref(packet_.get());
        }
    }

    // Borrowed: the mix must outlive the encoder, and each step moves its read position on.
    AudioMixdown& mix_;
    av::CodecContext ctx_;
    av::Frame frame_;
    av::Packet packet_;
    std::vector<float> interleaved_;
    int frameSize_ = 1024;
    qint64 samples_ = 0;
    bool done_ = false;
};

// The audio track of the file being written: encoded as the video packets
// are copied, or replayed from packets encoded ahead, in the same steps.
class AudioTrack {
public:
    virtual ~AudioTrack() = default;
    virtual bool done() const = 0;
    // Where the next step's audio begins; writeMp4 compares it with the video's decoding time to
    // see whether a step is due.
    virtual double seconds() const = 0;
    virtual void step() = 0;
};

// Must run before the header is written. The muxer may then replace the time base given here,
// which is why writeAudioPacket rescales to the stream's current one.
AVStream* addAudioStream(AVFormatContext* oc, const AVCodecParameters* par, AVRational timeBase) {
    AVStream* stream = avformat_new_stream(oc, nullptr);
    if (!stream) throw EncoderError::noExportSession();
    checkAv(avcodec_parameters_copy(stream->codecpar, par));
    stream->time_base = timeBase;
    return stream;
}

void writeAudioPacket(AVFormatContext* oc, AVStream* stream, AVRational from, AVPacket* packet) {
    av_packet_rescale_ts(packet, from, stream->time_base);
    packet->stream_index = stream->index;
    checkAv(av_interleaved_write_frame(oc, packet));
}

class LiveAudioTrack final : public AudioTrack {
public:
    LiveAudioTrack(AVFormatContext* oc, AudioMixdown& mix) : oc_(oc), encoder_(mix) {
        const AVCodecContext* c = encoder_.context();
        CodecParameters par(avcodec_parameters_alloc());
        if (!par) throw EncoderError::noExportSession();
        // Taken from the opened encoder, since the setup data for the MP4 header exists only then.
        // The stream gets its own copy, so par may go.
        checkAv(avcodec_parameters_from_context(par.get(), c));
        stream_ = addAudioStream(oc, par.get(), c->time_base);
    }
    bool done() const override { return encoder_.done(); }
    double seconds() const override { return encoder_.seconds(); }
    void step() override {
        const AVRational from = encoder_.context()->time_base;
        encoder_.step([&](AVPacket* p) { writeAudioPacket(oc_, stream_, from, p); });
    }

private:
    AVFormatContext* oc_;
    AacEncoder encoder_;
    AVStream* stream_ = nullptr;
};

}  // namespace

// Carries the paths and mix length it was made for, so that writeMp4 can tell whether it still
// fits.
struct EncodedAudio {
    QStringList paths;
    qint64 mixFrames = 0;
    bool empty = true;  // no usable audio in the files
    CodecParameters parameters;
    AVRational timeBase{1, kMixRate};
    struct Step {
        double secondsBefore = 0;
        // May be empty, as the encoder can take a frame in before it gives a packet out.
        std::vector<av::Packet> packets;
    };
    std::vector<Step> steps;
};

void EncodedAudioDelete::operator()(EncodedAudio* a) const {
    delete a;
}

EncodedAudioPtr encodeAudioAhead(const QStringList& audioPaths, qint64 mixFrames,
                                 const QString& workDir, const std::function<bool()>& cancelled) {
    EncodedAudioPtr out(new EncodedAudio);
    out->paths = audioPaths;
    out->mixFrames = mixFrames;
    AudioMixdown mix(audioPaths, mixFrames, workDir);
    // Still a usable result: when paths and length match, writeMp4 writes the video without sound
    // and does not decode the files again.
    if (mix.empty()) return out;
    out->empty = false;
    AacEncoder encoder(mix);
    out->parameters.reset(avcodec_parameters_alloc());
    if (!out->parameters) throw EncoderError::noExportSession();
    checkAv(avcodec_parameters_from_context(out->parameters.get(), encoder.context()));
    out->timeBase = encoder.context()->time_base;
    while (!encoder.done()) {
        // Asked before each step; null discards whatever was encoded so far.
        if (cancelled && cancelled()) return nullptr;
        EncodedAudio::Step step;
        // Read before the step moves it on, so a replay reports the same times as a live track: 0,
        // then about 0.023.
        step.secondsBefore = encoder.seconds();
        encoder.step([&](AVPacket* p) {
            av::Packet kept(av_packet_clone(p));
            if (!kept) throw EncoderError::noExportSession();
            step.packets.push_back(std::move(kept));
        });
        out->steps.push_back(std::move(step));
    }
    return out;
}

namespace {

class ReplayedAudioTrack final : public AudioTrack {
public:
    ReplayedAudioTrack(AVFormatContext* oc, const EncodedAudio& audio) : oc_(oc), audio_(audio) {
        stream_ = addAudioStream(oc, audio.parameters.get(), audio.timeBase);
    }
    bool done() const override { return next_ >= audio_.steps.size(); }
    double seconds() const override {
        // Reads the last step once done, so the list must not be empty; writeMp4 checks that
        // before it makes this track.
        return done() ? audio_.steps.back().secondsBefore : audio_.steps[next_].secondsBefore;
    }
    void step() override {
        for (const av::Packet& p : audio_.steps[next_].packets) {
            // Writing rescales the packet and takes over its reference, so a clone goes out and
            // the kept one stays unchanged.
            av::Packet copy(av_packet_clone(p.get()));
            if (!copy) throw EncoderError::noExportSession();
            writeAudioPacket(oc_, stream_, audio_.timeBase, copy.get());
        }
        ++next_;
    }

private:
    AVFormatContext* oc_;
    const EncodedAudio& audio_;
    AVStream* stream_ = nullptr;
    size_t next_ = 0;
};

// The part file lies in the output's own folder, so that the final rename stays within one file
// system.
QString partPathBeside(const QString& outputPath) {
    const QFileInfo info(outputPath);
    QTemporaryFile part(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                        QStringLiteral(".XXXXXX.part"));
    // Only the name is passed on, so the file must outlast this object; the caller removes it on
    // failure.
    part.setAutoRemove(false);
    if (!part.open())
        throw EncoderError(
            QStringLiteral("Cannot write %1: %2").arg(info.absolutePath(), part.errorString()));
    return part.fileName();
}

void writeMp4(const QString& videoPath, const QStringList& audioPaths, const QString& partPath,
              const QString& workDir, const EncodedAudio* ahead) {
    const QByteArray videoFile = QFile::encodeName(videoPath);
    AVFormatContext* rawIn = nullptr;
    checkAv(avformat_open_input(&rawIn, videoFile.constData(), nullptr, nullptr));
    av::Input in(rawIn);
    checkAv(avformat_find_stream_info(in.get(), nullptr));
    const int videoIndex = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex < 0) throw EncoderError::noVideoTrack();
    AVStream* inVideo = in->streams[videoIndex];
    const double duration = videoSeconds(in.get(), inVideo);

    // The audio is cut to the video's length: 2.5 s gives 110250 frames.
    const qint64 mixFrames = qint64(std::llround(duration * kMixRate));
    // Audio encoded ahead serves only the files and length it was made for.
    const bool useAhead = ahead && ahead->paths == audioPaths && ahead->mixFrames == mixFrames;
    // Declared before the audio track, so it is destroyed after the live track that reads from it.
    std::optional<AudioMixdown> mix;
    if (!useAhead) mix.emplace(audioPaths, mixFrames, workDir);

    const QByteArray partFile = QFile::encodeName(partPath);
    AVFormatContext* rawOut = nullptr;
    checkAv(avformat_alloc_output_context2(&rawOut, nullptr, "mp4", partFile.constData()));
    av::Output out(rawOut);
    AVStream* outVideo = avformat_new_stream(out.get(), nullptr);
    if (!outVideo) throw EncoderError::noVideoTrack();
    checkAv(avcodec_parameters_copy(outVideo->codecpar, inVideo->codecpar));
    // The input container's tag may not suit MP4; 0 lets the muxer choose.
    outVideo->codecpar->codec_tag = 0;
    outVideo->time_base = inVideo->time_base;
    std::unique_ptr<AudioTrack> audio;
    if (useAhead && !ahead->empty && !ahead->steps.empty())
        audio = std::make_unique<ReplayedAudioTrack>(out.get(), *ahead);
    else if (mix && !mix->empty())
        audio = std::make_unique<LiveAudioTrack>(out.get(), *mix);

    checkAv(avio_open(&out->pb, partFile.constData(), AVIO_FLAG_WRITE));
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int header = avformat_write_header(out.get(), &options);
    // Freed before the result is checked, or a throw would leak it.
    av_dict_free(&options);
    checkAv(header);

    // Video packets are copied in order; audio is encoded just ahead of them
    // so the muxer never has to hold more than a few packets.
    av::Packet packet(av_packet_alloc());
    for (;;) {
        const int rc = av_read_frame(in.get(), packet.get());
        if (rc == AVERROR_EOF) break;
        checkAv(rc);
        if (packet->stream_index != videoIndex) {
            av_packet_unref(packet.get());
            continue;
        }
        // A packet without a dts counts as time 0. For one at 0.1 s, the steps beginning at 0,
        // 0.023, 0.046, 0.070 and 0.093 s go first.
        const double at =
            packet->dts == AV_NOPTS_VALUE ? 0.0 : packet->dts * av_q2d(inVideo->time_base);
        while (audio && !audio->done() && audio->seconds() <= at) audio->step();
        // Writing the header may have changed the output's time base, so the two can differ
        // although they were set equal.
        av_packet_rescale_ts(packet.get(), inVideo->time_base, outVideo->time_base);
        packet->stream_index = outVideo->index;
        packet->pos = -1;
        checkAv(av_interleaved_write_frame(out.get(), packet.get()));
    }
    while (audio && !audio->done()) audio->step();
    // Flushes the packets still held for interleaving and writes the index, so it must follow the
    // remaining audio.
    checkAv(av_write_trailer(out.get()));
    // Closed here rather than on destruction, so that a failed last write is raised before the
    // file is renamed.
    checkAv(avio_closep(&out->pb));
}

}  // namespace

// Without `ahead`, or with one made for other files or another length, the audio is mixed and
// encoded during the mux.
QString muxVideoWithAudio(const QString& videoPath, const QStringList& audioPaths,
                          const QString& outputPath, const QString& workDir,
                          const EncodedAudio* ahead) {
    const QString part = partPathBeside(outputPath);
    try {
        writeMp4(videoPath, audioPaths, part, workDir, ahead);
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    // The part file was made private; the finished video reads like any other.
    QFile::setPermissions(
        part, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(QFile::encodeName(part).constData(),
                    QFile::encodeName(outputPath).constData()) != 0) {
        // Read before the removal below, which may change errno.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(part);
        throw EncoderError(QStringLiteral("Cannot replace %1: %2").arg(outputPath, why));
    }
    return outputPath;
}

}  // namespace md::host
