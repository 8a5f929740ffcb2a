// Audio trimming to M4A on FFmpeg: demux and decode the input, resample to
// float planar, cut [startMs, endMs) to the sample, encode AAC with the
// native encoder and mux into the "ipod" (M4A) container. Blocking: run it
// on a worker.
#pragma once
#include <QString>

#include "core/errors.h"

namespace md::host {

// The trim did not produce a file; the message says why.
class TrimError : public AppError {
public:
    using AppError::AppError;
};

// Throws TrimError. An empty or inverted range, or a file already standing at
// outputPath, fails before anything is written; a failure leaves nothing at
// outputPath and never replaces an existing file. The input is only read.
void trimToM4a(const QString& inputPath, const QString& outputPath, qint64 startMs, qint64 endMs);

}  // namespace md::host
