// Owning handles for FFmpeg objects, so every early return and exception
// frees them, and FFmpeg's text for an error code.
#pragma once
#include <QString>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace md::av {

inline QString errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // The result is not checked because av_strerror fills in a generic text even for a code it
    // does not know.
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

struct CodecContextFree {
    // FFmpeg's free functions of this kind take the pointer's address and null it. Here that
    // clears only the parameter; the unique_ptr drops its own copy itself.
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct InputFree {
    // Meant for contexts from avformat_open_input; this closes the input as well as freeing the
    // context.
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
// An output context together with its opened file.
struct OutputFree {
    void operator()(AVFormatContext* f) const {
        // Freeing the context does not close its file, so that comes first, while `pb` is still
        // reachable. Formats flagged AVFMT_NOFILE do their own I/O and are left alone.
        if (f->pb && !(f->oformat->flags & AVFMT_NOFILE)) avio_closep(&f->pb);
        avformat_free_context(f);
    }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoFree {
    // Takes the pointer by value, as sws_freeContext does, so no address is passed.
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Input = std::unique_ptr<AVFormatContext, InputFree>;
using Output = std::unique_ptr<AVFormatContext, OutputFree>;
using Sws = std::unique_ptr<SwsContext, SwsFree>;
using Swr = std::unique_ptr<SwrContext, SwrFree>;
using Fifo = std::unique_ptr<AVAudioFifo, FifoFree>;

}  // namespace md::av
