/*
 * Forwards one request to the host over a method channel, packing both arguments into a map under
 * their own names; a PlatformException ends here, so the caller then sees a normal finish.
 */
#include "features/training/app_blocker_service.h"

#include "core/method_channel.h"

namespace md {

AppBlockerService& AppBlockerService::instance() {
    static AppBlockerService service;
    return service;
}

Task<> AppBlockerService::startBlocking(QStringList apps, int dailyGoalChunks) {
    QVariantMap args;
    args.insert(QStringLiteral("apps"), apps);
    args.insert(QStringLiteral("dailyGoalChunks"), dailyGoalChunks);
    try {
        co_await MethodChannel(kAppBlockerChannel)
            .invokeMethod(QStringLiteral("startBlocking"), args);
    } catch (const PlatformException&) {
    }
}

}  // namespace md
