/*
 * Raises an FFmpeg error code as an EncoderError carrying its text.
 */
#include "video_export/encoder_error.h"

#include "shared/utils/av_handles.h"

namespace md::host {

void throwAvError(int code) {
    throw EncoderError(av::errorText(code));
}

}  // namespace md::host
