// The microphone through Qt Multimedia: a capture session records AAC in
// M4A while a parallel audio source measures the level. Permission is
// granted when the system lists an audio input.
#pragma once
#include <memory>

#include "features/audio_import/data/recording/recorder.h"

namespace md {

class QtRecorder final : public Recorder {
public:
    QtRecorder();
    ~QtRecorder() override;
    Task<bool> hasPermission() override;
    Task<> start(QString path) override;
    void setOnAmplitude(std::function<void(double dbfs)> callback) override;
    Task<std::optional<QString>> stop() override;

    struct Parts;

private:
    std::unique_ptr<Parts> d;
};

}  // namespace md
