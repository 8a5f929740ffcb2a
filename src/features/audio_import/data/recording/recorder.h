// What the recorder sheet needs of the microphone: a permission question,
// recording AAC-LC M4A (128 kbit/s, 44.1 kHz, stereo) to a file, levels in
// dBFS every 120 ms while recording, and stopping with the file's path.
#pragma once
#include <QString>
#include <functional>
#include <optional>

#include "core/async.h"

namespace md {

class Recorder {
public:
    virtual ~Recorder() = default;
    virtual Task<bool> hasPermission() = 0;
    // Throws AppError when recording cannot start.
    virtual Task<> start(QString path) = 0;
    // Called with the level in dBFS while recording; empty stops the reports.
    virtual void setOnAmplitude(std::function<void(double dbfs)> callback) = 0;
    // The recorded file's path, or nothing.
    virtual Task<std::optional<QString>> stop() = 0;
};

}  // namespace md
