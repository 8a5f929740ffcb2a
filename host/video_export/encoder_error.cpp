#include "video_export/encoder_error.h"

extern "C" {
#include <libavutil/error.h>
}

namespace md::host {

void throwAvError(int code, const char* what) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    Q_UNUSED(what);
    throw EncoderError(QString::fromUtf8(text));
}

}  // namespace md::host
