// The 64 bars of an audio file's waveform: decoded with FFmpeg to minimum
// and maximum samples at 100 pixels per second, then downsampled. Runs on a
// worker thread; fails when the audio cannot be read (no waveform is made up).
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>
#include <vector>

#include "core/async.h"

namespace md {

inline constexpr int kWaveformPixelsPerSecond = 100;

// (min, max) per pixel of a decoded file; throws when it cannot be decoded.
std::vector<std::pair<float, float>> extractWaveformPixels(const QString& path);

// The input copy "wf_<md5>.mp3" goes into `folder` (written once per content).
Task<QList<double>> extractWaveformBars(QByteArray bytes, QString folder);

// A folder of this process under the system's temporary folder (mode 0700),
// for the cropper's copies and recordings, removed when the application
// quits; empty when it cannot be made.
QString audioScratchFolder();

// `folder`/`prefix` + MD5 hex of the bytes + "." + extension, written
// (flushed) only when missing. Throws AppError when it cannot be written.
QString contentNamedCopy(const QByteArray& bytes, const QString& folder, const QString& prefix,
                         const QString& extension);

}  // namespace md
