#include "host_channels.h"

#include "core/method_channel.h"
#include "desktop_sharing.h"

namespace md::host {
namespace {
Task<QVariant> notImplemented(MethodCall) {
    throw NotImplemented();
    co_return QVariant();
}
}  // namespace

void registerHostChannels() {
    for (const QString& name : {kVideoExportChannel, kAudioTrimChannel}) {
        MethodChannel(name, MethodChannel::End::Host).setMethodCallHandler(notImplemented);
    }
    DesktopSharing::instance().install();
}
}  // namespace md::host
