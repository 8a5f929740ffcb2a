// The host's ends of its three method channels. A channel whose service is
// not built answers every call with "not implemented".
#pragma once
#include <QString>

namespace md::host {
inline const QString kVideoExportChannel = QStringLiteral("melodrift/video_export");
inline const QString kAudioTrimChannel = QStringLiteral("melodrift/audio_trim");
inline const QString kDesktopSharingChannel = QStringLiteral("melodrift/desktop_sharing");

void registerHostChannels();
}  // namespace md::host
