/*
 * Encodes raw RGBA frame files into an H.264 MP4 without sound. writeH264Video() reads the frames
 * in order and feeds them to H264Writer, which holds each one back until the next index, or the
 * end, tells how long it is shown. The encoder's packets are then matched to those durations and
 * written. Only a completed finish() keeps the file; otherwise the destructor removes it.
 */
#include "video_export/h264_writer.h"

#include <QFile>
#include <map>
#include <vector>

#include "shared/utils/av_handles.h"
#include "video_export/encoder_error.h"
#include "video_export/rgba_to_yuv.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace md::host {

struct H264Writer::Impl {
    Impl(int width, int height, int fps, const QString& path) : width_(width), path_(path) {
        // 4:2:0 needs even sizes: an odd last row or column is dropped.
        w_ = width & ~1;
        h_ = height & ~1;
        if (w_ < 2 || h_ < 2) throw EncoderError::cannotAddVideoInput();
        const QByteArray file = QFile::encodeName(path);
        AVFormatContext* oc = nullptr;
        checkAv(avformat_alloc_output_context2(&oc, nullptr, "mp4", file.constData()));
        out_.reset(oc);
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        // A missing encoder leaves the stream null too, so one test covers both failures.
        stream_ = codec ? avformat_new_stream(oc, nullptr) : nullptr;
        if (!stream_) throw EncoderError::cannotAddVideoInput();
        ctx_.reset(avcodec_alloc_context3(codec));
        if (!ctx_) throw EncoderError::cannotAddVideoInput();
        AVCodecContext* c = ctx_.get();
        c->width = w_;
        c->height = h_;
        c->time_base = AVRational{1, fps};
        c->framerate = AVRational{fps, 1};
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->thread_count = 0;  // one per core
        // Has to be set before the encoder opens: it moves the stream headers out of the packets
        // into the codec parameters, where MP4 expects them.
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // The encoder reads its private options when it opens, so they come before avcodec_open2.
        av_opt_set(c->priv_data, "preset", kX264Preset, 0);
        av_opt_set(c->priv_data, "crf", kX264Crf, 0);
        checkAv(avcodec_open2(c, codec, nullptr));
        // Copied after opening, when the encoder has produced its headers, and before the file
        // header that needs them.
        checkAv(avcodec_parameters_from_context(stream_->codecpar, c));
        stream_->time_base = c->time_base;
        checkAv(avio_open(&oc->pb, file.constData(), AVIO_FLAG_WRITE));
        checkAv(avformat_write_header(oc, nullptr));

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
    }

    // Indices must rise from 0 or above, since they become timestamps and -1 means nothing is
    // pending. The two frames take turns: one receives the new picture while the other still holds
    // the pending one. After index 1 comes index 3, frame 1 is sent with duration 2 and so covers
    // the gap.
    void addFrame(int64_t index, const uint8_t* rgba) {
        AVFrame* next = frames_[slot_].get();
        // The encoder may still hold a reference to this buffer from an earlier send; this gives
        // the frame its own copy before it is overwritten.
        checkAv(av_frame_make_writable(next));
        // The row stride uses the full width, although only w_ columns are converted: a 641-wide
        // picture has rows of 2564 bytes, of which 640 pixels are used.
        rgbaToYuv420(rgba, width_ * 4, w_, h_,
                     {next->data[0], next->data[1], next->data[2], next->linesize[0],
                      next->linesize[1], next->linesize[2]});
        if (pending_ >= 0) send(frames_[1 - slot_].get(), pending_, index - pending_);
        pending_ = index;
        slot_ = 1 - slot_;
    }

    // endIndex is one past the last index, so the final picture lasts until there, and at least
    // one tick. The order is fixed: send the pending frame, flush the encoder with a null frame,
    // drain it, then write the trailer and close.
    void finish(int64_t endIndex, bool allowEmpty) {
        if (pending_ >= 0)
            send(frames_[1 - slot_].get(), pending_, std::max<int64_t>(1, endIndex - pending_));
        pending_ = -1;
        checkAv(avcodec_send_frame(ctx_.get(), nullptr));
        drain();
        if (sent_ == 0 && !allowEmpty) throw EncoderError::videoWriterFailed();
        checkAv(av_write_trailer(out_.get()));
        checkAv(avio_closep(&out_->pb));
        // Set last, so that any throw above leaves the destructor to delete the file.
        finished_ = true;
    }

private:
    void send(AVFrame* frame, int64_t index, int64_t duration) {
        frame->pts = index;
        // Kept by timestamp because the encoder may give packets back later and in another order
        // than the frames went in.
        durations_[index] = duration;
        checkAv(avcodec_send_frame(ctx_.get(), frame));
        ++sent_;
        drain();
    }

    void drain() {
        for (;;) {
            const int rc = avcodec_receive_packet(ctx_.get(), packet_.get());
            // EAGAIN means the encoder wants more input, EOF that it is fully flushed; neither is
            // an error.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            checkAv(rc);
            AVPacket* p = packet_.get();
            // Looked up before rescaling, while pts is still the frame index used as the key.
            const auto it = durations_.find(p->pts);
            if (it != durations_.end()) {
                p->duration = it->second;
                durations_.erase(it);
            } else {
                p->duration = 1;
            }
            // Writing the header may have changed the stream's time base, so times are converted
            // from frame units to whatever it is now.
            av_packet_rescale_ts(p, ctx_->time_base, stream_->time_base);
            p->stream_index = stream_->index;
            checkAv(av_interleaved_write_frame(out_.get(), p));
        }
    }

public:
    int width_;
    QString path_;
    int w_ = 0, h_ = 0;
    int64_t pending_ = -1;
    int slot_ = 0;
    bool finished_ = false;
    av::Output out_;
    AVStream* stream_ = nullptr;
    av::CodecContext ctx_;
    av::Frame frames_[2];
    av::Packet packet_;
    std::map<int64_t, int64_t> durations_;
    int sent_ = 0;
};

H264Writer::H264Writer(int width, int height, int fps, const QString& path) {
    QFile::remove(path);
    try {
        d = std::make_unique<Impl>(width, height, fps, path);
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the partial file
        // is removed here.
        QFile::remove(path);
        throw;
    }
}

H264Writer::~H264Writer() {
    if (!d || d->finished_) return;
    // Copied out first, since the reset destroys the path along with the open output, and the file
    // is removed after that.
    const QString path = d->path_;
    d.reset();
    QFile::remove(path);
}

void H264Writer::addFrame(int64_t index, const uint8_t* rgba) {
    d->addFrame(index, rgba);
}

void H264Writer::finish(int64_t endIndex, bool allowEmpty) {
    d->finish(endIndex, allowEmpty);
}

int H264Writer::framesWritten() const {
    return d->sent_;
}

namespace {

// Reads a whole frame file; false when it is missing or short.
bool readFrameFile(const QString& path, std::vector<uint8_t>& pixels) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qint64 need = qint64(pixels.size());
    qint64 got = 0;
    // A single read may return less than asked. Bytes beyond the needed size are ignored.
    while (got < need) {
        const qint64 n = file.read(reinterpret_cast<char*>(pixels.data()) + got, need - got);
        if (n <= 0) break;
        got += n;
    }
    return got == need;
}

}  // namespace

void writeH264Video(const EncodeRequest& request, const QString& videoPath,
                    const std::function<bool()>& cancelled) {
    H264Writer writer(request.width, request.height, request.fps, videoPath);
    std::vector<uint8_t> pixels(size_t(request.width) * size_t(request.height) * 4);
    int64_t last = -1;
    bool stopped = false;
    for (int i = 0; i < request.frameCount; ++i) {
        if (cancelled()) {
            stopped = true;
            break;
        }
        // A missing or short frame is skipped and its index left unused, so the picture before it
        // stays longer.
        if (!readFrameFile(frameFilePath(request.framesDir, i), pixels)) continue;
        writer.addFrame(i, pixels.data());
        last = i;
    }
    // When cancelled, the video ends right after the last frame added and may be empty. Otherwise
    // it runs to frameCount, and having no readable frame at all throws.
    writer.finish(stopped ? last + 1 : request.frameCount, stopped);
}

}  // namespace md::host
