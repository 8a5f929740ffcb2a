// Push messages that arrive while the application is in the background. The
// desktop has no push channel, so nothing delivers here today; start-up still
// registers its handler so a future channel has one place to call.
#pragma once
#include <QVariantMap>
#include <functional>

namespace md {

class PushMessaging {
public:
    using Handler = std::function<void(const QVariantMap& message)>;
    static void onBackgroundMessage(Handler handler);
    static bool hasBackgroundHandler();
    // Hands a message ("messageId", ...) to the registered handler, if any.
    static void deliverBackgroundMessage(const QVariantMap& message);
};

// Logs "[FCM] Background message: " and the message id.
void backgroundMessageHandler(const QVariantMap& message);

}  // namespace md
