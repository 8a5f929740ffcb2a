#include "video_export/h264_writer.h"

#include <QFile>
#include <map>
#include <vector>

#include "shared/utils/av_handles.h"
#include "video_export/encoder_error.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace md::host {
namespace {

class H264Writer {
public:
    H264Writer(const EncodeRequest& r, const QString& path) : r_(r) {
        // 4:2:0 needs even sizes: an odd last row or column is dropped.
        w_ = r.width & ~1;
        h_ = r.height & ~1;
        if (w_ < 2 || h_ < 2) throw EncoderError::cannotAddVideoInput();
        const QByteArray file = QFile::encodeName(path);
        AVFormatContext* oc = nullptr;
        checkAv(avformat_alloc_output_context2(&oc, nullptr, "mp4", file.constData()));
        out_.reset(oc);
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        stream_ = codec ? avformat_new_stream(oc, nullptr) : nullptr;
        if (!stream_) throw EncoderError::cannotAddVideoInput();
        ctx_.reset(avcodec_alloc_context3(codec));
        if (!ctx_) throw EncoderError::cannotAddVideoInput();
        AVCodecContext* c = ctx_.get();
        c->width = w_;
        c->height = h_;
        c->time_base = AVRational{1, r.fps};
        c->framerate = AVRational{r.fps, 1};
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->thread_count = 0;  // one per core
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(c->priv_data, "preset", kX264Preset, 0);
        av_opt_set(c->priv_data, "crf", kX264Crf, 0);
        checkAv(avcodec_open2(c, codec, nullptr));
        checkAv(avcodec_parameters_from_context(stream_->codecpar, c));
        stream_->time_base = c->time_base;
        checkAv(avio_open(&oc->pb, file.constData(), AVIO_FLAG_WRITE));
        checkAv(avformat_write_header(oc, nullptr));

        sws_.reset(sws_getContext(w_, h_, AV_PIX_FMT_RGBA, w_, h_, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                  nullptr, nullptr, nullptr));
        if (!sws_) throw EncoderError::cannotAddVideoInput();
        // Full-range RGB in, BT.709 limited range out, as the stream is tagged.
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(sws_.get(), coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
        for (auto& f : frames_) {
            f.reset(av_frame_alloc());
            if (!f) throw EncoderError::frameAppendFailed();
            f->format = AV_PIX_FMT_YUV420P;
            f->width = w_;
            f->height = h_;
            checkAv(av_frame_get_buffer(f.get(), 0));
        }
        packet_.reset(av_packet_alloc());
        if (!packet_) throw EncoderError::frameAppendFailed();
        pixels_.resize(size_t(r.width) * size_t(r.height) * 4);
    }

    void run(const std::function<bool()>& cancelled) {
        int pendingIndex = -1;
        int slot = 0;
        bool stopped = false;
        for (int i = 0; i < r_.frameCount; ++i) {
            if (cancelled()) {
                stopped = true;
                break;
            }
            AVFrame* next = frames_[slot].get();
            if (!readFrame(i, next)) continue;
            if (pendingIndex >= 0) send(frames_[1 - slot].get(), pendingIndex, i - pendingIndex);
            pendingIndex = i;
            slot = 1 - slot;
        }
        if (pendingIndex >= 0) {
            const int end = stopped ? pendingIndex + 1 : r_.frameCount;
            send(frames_[1 - slot].get(), pendingIndex, end - pendingIndex);
        }
        checkAv(avcodec_send_frame(ctx_.get(), nullptr));
        drain();
        if (sent_ == 0 && !stopped) throw EncoderError::videoWriterFailed();
        checkAv(av_write_trailer(out_.get()));
        checkAv(avio_closep(&out_->pb));
    }

private:
    bool readFrame(int index, AVFrame* frame) {
        QFile file(frameFilePath(r_.framesDir, index));
        if (!file.open(QIODevice::ReadOnly)) return false;
        const qint64 need = qint64(pixels_.size());
        qint64 got = 0;
        while (got < need) {
            const qint64 n = file.read(reinterpret_cast<char*>(pixels_.data()) + got, need - got);
            if (n <= 0) break;
            got += n;
        }
        if (got < need) return false;
        checkAv(av_frame_make_writable(frame));
        const uint8_t* src[1] = {pixels_.data()};
        const int srcStride[1] = {r_.width * 4};
        sws_scale(sws_.get(), src, srcStride, 0, h_, frame->data, frame->linesize);
        return true;
    }

    void send(AVFrame* frame, int index, int duration) {
        frame->pts = index;
        durations_[index] = duration;
        checkAv(avcodec_send_frame(ctx_.get(), frame));
        ++sent_;
        drain();
    }

    void drain() {
        for (;;) {
            const int rc = avcodec_receive_packet(ctx_.get(), packet_.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            checkAv(rc);
            AVPacket* p = packet_.get();
            const auto it = durations_.find(p->pts);
            if (it != durations_.end()) {
                p->duration = it->second;
                durations_.erase(it);
            } else {
                p->duration = 1;
            }
            av_packet_rescale_ts(p, ctx_->time_base, stream_->time_base);
            p->stream_index = stream_->index;
            checkAv(av_interleaved_write_frame(out_.get(), p));
        }
    }

    const EncodeRequest& r_;
    int w_ = 0, h_ = 0;
    av::Output out_;
    AVStream* stream_ = nullptr;
    av::CodecContext ctx_;
    av::Sws sws_;
    av::Frame frames_[2];
    av::Packet packet_;
    std::vector<uint8_t> pixels_;
    std::map<int64_t, int> durations_;
    int sent_ = 0;
};

}  // namespace

void writeH264Video(const EncodeRequest& request, const QString& videoPath,
                    const std::function<bool()>& cancelled) {
    QFile::remove(videoPath);
    try {
        H264Writer writer(request, videoPath);
        writer.run(cancelled);
    } catch (...) {
        QFile::remove(videoPath);
        throw;
    }
}

}  // namespace md::host
