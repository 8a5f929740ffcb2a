#include "host_channels.h"

#include "core/method_channel.h"
#include "desktop_sharing.h"
#include "video_export/video_export_channel.h"
#include "video_export/video_export_encoder.h"

namespace md::host {
namespace {
Task<QVariant> notImplemented(MethodCall) {
    throw NotImplemented();
    co_return QVariant();
}
}  // namespace

void registerHostChannels() {
    MethodChannel(kAudioTrimChannel, MethodChannel::End::Host).setMethodCallHandler(notImplemented);
    // One encoder for the process; it lives until exit like the window.
    static VideoExportEncoder* encoder = new VideoExportEncoder();
    installVideoExportChannel(*encoder);
    DesktopSharing::instance().install();
}
}  // namespace md::host
