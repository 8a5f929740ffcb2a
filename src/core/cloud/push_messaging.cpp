/*
 * Holds a single process-wide handler slot; registering replaces the previous handler, and a
 * message delivered while the slot is empty is dropped.
 */
#include "core/cloud/push_messaging.h"

#include "core/log.h"

namespace md {
namespace {
PushMessaging::Handler& handler() {
    static PushMessaging::Handler h;
    return h;
}
}  // namespace

void PushMessaging::onBackgroundMessage(Handler h) {
    handler() = std::move(h);
}
bool PushMessaging::hasBackgroundHandler() {
    return static_cast<bool>(handler());
}
void PushMessaging::deliverBackgroundMessage(const QVariantMap& message) {
    if (handler()) handler()(message);
}

void backgroundMessageHandler(const QVariantMap& message) {
    // A message without a "messageId" entry is still logged, with an empty id.
    log::write(QStringLiteral("FCM"), QStringLiteral("Background message: ") +
                                          message.value(QStringLiteral("messageId")).toString());
}

}  // namespace md
