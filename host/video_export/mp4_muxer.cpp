#include "video_export/mp4_muxer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "shared/utils/av_handles.h"
#include "video_export/audio_mixdown.h"
#include "video_export/encoder_error.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

namespace md::host {
namespace {

double videoSeconds(AVFormatContext* in, AVStream* st) {
    if (st->duration > 0) return st->duration * av_q2d(st->time_base);
    if (in->duration > 0) return double(in->duration) / AV_TIME_BASE;
    return 0.0;
}

class AacTrack {
public:
    AacTrack(AVFormatContext* oc, AudioMixdown& mix) : oc_(oc), mix_(mix) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        stream_ = codec ? avformat_new_stream(oc, nullptr) : nullptr;
        if (!stream_) throw EncoderError::noExportSession();
        ctx_.reset(avcodec_alloc_context3(codec));
        if (!ctx_) throw EncoderError::noExportSession();
        AVCodecContext* c = ctx_.get();
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->sample_rate = kMixRate;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        checkAv(av_channel_layout_copy(&c->ch_layout, &stereo));
        c->bit_rate = 192000;
        c->time_base = AVRational{1, kMixRate};
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        checkAv(avcodec_open2(c, codec, nullptr));
        checkAv(avcodec_parameters_from_context(stream_->codecpar, c));
        stream_->time_base = c->time_base;
        frameSize_ = c->frame_size > 0 ? c->frame_size : 1024;
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!frame_ || !packet_) throw EncoderError::noExportSession();
        interleaved_.resize(size_t(frameSize_) * kMixChannels);
    }

    bool done() const { return done_; }
    // Seconds of audio handed to the muxer so far.
    double seconds() const { return double(samples_) / kMixRate; }

    // Encodes one more frame of the mix (or the encoder's tail at the end).
    void step() {
        const int n = mix_.read(interleaved_.data(), frameSize_);
        if (n == 0) {
            checkAv(avcodec_send_frame(ctx_.get(), nullptr));
            drain();
            done_ = true;
            return;
        }
        AVFrame* f = frame_.get();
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
        f->pts = samples_;
        samples_ += n;
        checkAv(avcodec_send_frame(ctx_.get(), f));
        drain();
    }

private:
    void drain() {
        for (;;) {
            const int rc = avcodec_receive_packet(ctx_.get(), packet_.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            checkAv(rc);
            av_packet_rescale_ts(packet_.get(), ctx_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            checkAv(av_interleaved_write_frame(oc_, packet_.get()));
        }
    }

    AVFormatContext* oc_;
    AudioMixdown& mix_;
    AVStream* stream_ = nullptr;
    av::CodecContext ctx_;
    av::Frame frame_;
    av::Packet packet_;
    std::vector<float> interleaved_;
    int frameSize_ = 1024;
    qint64 samples_ = 0;
    bool done_ = false;
};

QString partPathBeside(const QString& outputPath) {
    const QFileInfo info(outputPath);
    QTemporaryFile part(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                        QStringLiteral(".XXXXXX.part"));
    part.setAutoRemove(false);
    if (!part.open())
        throw EncoderError(
            QStringLiteral("Cannot write %1: %2").arg(info.absolutePath(), part.errorString()));
    return part.fileName();
}

void writeMp4(const QString& videoPath, const QStringList& audioPaths, const QString& partPath,
              const QString& workDir) {
    const QByteArray videoFile = QFile::encodeName(videoPath);
    AVFormatContext* rawIn = nullptr;
    checkAv(avformat_open_input(&rawIn, videoFile.constData(), nullptr, nullptr));
    av::Input in(rawIn);
    checkAv(avformat_find_stream_info(in.get(), nullptr));
    const int videoIndex = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex < 0) throw EncoderError::noVideoTrack();
    AVStream* inVideo = in->streams[videoIndex];
    const double duration = videoSeconds(in.get(), inVideo);

    AudioMixdown mix(audioPaths, qint64(std::llround(duration * kMixRate)), workDir);

    const QByteArray partFile = QFile::encodeName(partPath);
    AVFormatContext* rawOut = nullptr;
    checkAv(avformat_alloc_output_context2(&rawOut, nullptr, "mp4", partFile.constData()));
    av::Output out(rawOut);
    AVStream* outVideo = avformat_new_stream(out.get(), nullptr);
    if (!outVideo) throw EncoderError::noVideoTrack();
    checkAv(avcodec_parameters_copy(outVideo->codecpar, inVideo->codecpar));
    outVideo->codecpar->codec_tag = 0;
    outVideo->time_base = inVideo->time_base;
    std::unique_ptr<AacTrack> audio;
    if (!mix.empty()) audio = std::make_unique<AacTrack>(out.get(), mix);

    checkAv(avio_open(&out->pb, partFile.constData(), AVIO_FLAG_WRITE));
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int header = avformat_write_header(out.get(), &options);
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
        const double at =
            packet->dts == AV_NOPTS_VALUE ? 0.0 : packet->dts * av_q2d(inVideo->time_base);
        while (audio && !audio->done() && audio->seconds() <= at) audio->step();
        av_packet_rescale_ts(packet.get(), inVideo->time_base, outVideo->time_base);
        packet->stream_index = outVideo->index;
        packet->pos = -1;
        checkAv(av_interleaved_write_frame(out.get(), packet.get()));
    }
    while (audio && !audio->done()) audio->step();
    checkAv(av_write_trailer(out.get()));
    checkAv(avio_closep(&out->pb));
}

}  // namespace

QString muxVideoWithAudio(const QString& videoPath, const QStringList& audioPaths,
                          const QString& outputPath, const QString& workDir) {
    const QString part = partPathBeside(outputPath);
    try {
        writeMp4(videoPath, audioPaths, part, workDir);
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    // The part file was made private; the finished video reads like any other.
    QFile::setPermissions(
        part, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(QFile::encodeName(part).constData(),
                    QFile::encodeName(outputPath).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(part);
        throw EncoderError(QStringLiteral("Cannot replace %1: %2").arg(outputPath, why));
    }
    return outputPath;
}

}  // namespace md::host
