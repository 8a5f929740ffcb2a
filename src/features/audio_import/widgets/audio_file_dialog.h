// The desktop's file dialog for one audio file.
#pragma once
#include "features/audio_import/providers/audio_import_notifier.h"

namespace md {

class AudioFileDialog final : public AudioFilePicker {
public:
    Task<std::optional<QString>> pickAudioFile() override;
};

}  // namespace md
