// The host's "melodrift/audio_trim" handler: "trim" with "inputPath",
// "outputPath", "startMs" and "endMs" answers the output path as sent, or a
// platform error ("INVALID_ARGUMENTS", "TRIM_FAILED").
#pragma once
#include "core/method_channel.h"

namespace md::host {

inline const QString kTrimInvalidArguments =
    QStringLiteral("inputPath, outputPath, startMs, endMs are required");

Task<QVariant> handleAudioTrimCall(MethodCall call);

}  // namespace md::host
