#include "host_channels.h"

#include "app/method_channel.h"

namespace md::host {
namespace {
Task<QVariant> notImplemented(MethodCall) {
    throw NotImplemented();
    co_return QVariant();
}
}  // namespace

void registerHostChannels() {
    for (const QString& name : {kVideoExportChannel, kAudioTrimChannel, kDesktopSharingChannel}) {
        MethodChannel(name, MethodChannel::End::Host).setMethodCallHandler(notImplemented);
    }
}
}  // namespace md::host
