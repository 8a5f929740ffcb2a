#include "host_channels.h"

#include "app/method_channel.h"
#include "audio_trim_channel.h"
#include "desktop_sharing.h"

namespace md::host {
namespace {
Task<QVariant> notImplemented(MethodCall) {
    throw NotImplemented();
    co_return QVariant();
}
}  // namespace

void registerHostChannels() {
    MethodChannel(kVideoExportChannel, MethodChannel::End::Host)
        .setMethodCallHandler(notImplemented);
    MethodChannel(kAudioTrimChannel, MethodChannel::End::Host)
        .setMethodCallHandler(handleAudioTrimCall);
    DesktopSharing::instance().install();
}
}  // namespace md::host
