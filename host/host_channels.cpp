#include "host_channels.h"

#include "audio_trim_channel.h"
#include "core/method_channel.h"
#include "desktop_sharing.h"
#include "video_export/media_video_encoder.h"
#include "video_export/video_export_channel.h"

namespace md::host {
void registerHostChannels() {
    MethodChannel(kAudioTrimChannel, MethodChannel::End::Host)
        .setMethodCallHandler(handleAudioTrimCall);
    // One encoder for the process; it lives until exit like the window.
    static VideoEncoder* encoder = new MediaVideoEncoder();
    installVideoExportChannel(*encoder);
    DesktopSharing::instance().install();
}
}  // namespace md::host
