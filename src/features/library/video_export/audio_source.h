// Where the sound of a video comes from.
#pragma once
#include "core/async.h"
#include "features/library/video_export/video_export_types.h"

namespace md {

class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual Task<ExportedAudio> produce() = 0;
};

}  // namespace md
