/*
 * Forwards reports to the attached service and logs the standard exceptions it throws instead of
 * passing them on. attach() also hooks two sources of fatal errors, Qt's message handler and the
 * uncaught-error handler, and both lead to recordFatal. The Qt handler that was there before is
 * remembered, so messages still reach it and detachForTesting() can put it back.
 */
#include "core/crashlytics.h"

#include <QtGlobal>
#include <cstdio>

#include "core/async.h"
#include "core/log.h"

namespace md {
namespace {
template <class Fn>
void guarded(const char* what, Fn fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        log::write(QStringLiteral("Crashlytics"),
                   QString::fromUtf8(what) + QStringLiteral(" failed: ") + e.what());
    }
}

QtMessageHandler& previousHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}
bool& handlerInstalled() {
    static bool installed = false;
    return installed;
}

void routeQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Reported before the message is passed on, because Qt ends the process once the handler
    // returns from a fatal message.
    if (type == QtFatalMsg) {
        QString where;
        // Qt leaves the file null when message context is compiled out, as release builds do by
        // default; the place then stays empty.
        if (context.file)
            where = QStringLiteral("%1:%2").arg(QString::fromUtf8(context.file)).arg(context.line);
        Crashlytics::instance().recordFatal(message, where);
    }
    if (QtMessageHandler previous = previousHandler()) {
        previous(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    }
}
}  // namespace

Crashlytics& Crashlytics::instance() {
    static Crashlytics c;
    return c;
}

void Crashlytics::attach(std::shared_ptr<CrashReportService> service) {
    service_ = std::move(service);
    // With a null service reporting stops, while handlers from an earlier attach stay installed
    // and find nothing to report to.
    if (!service_) return;
    guarded("setCollectionEnabled", [&] { service_->setCollectionEnabled(true); });
    // Installed once: a second installation would record routeQtMessage as its own predecessor,
    // and each message would then call itself without end.
    if (!handlerInstalled()) {
        previousHandler() = qInstallMessageHandler(routeQtMessage);
        handlerInstalled() = true;
    }
    setUncaughtErrorHandler([](const QString& component, const QString& error) {
        Crashlytics::instance().recordFatal(error, QStringLiteral("uncaught in ") + component);
    });
}

void Crashlytics::detachForTesting() {
    setUncaughtErrorHandler({});
    if (handlerInstalled()) {
        qInstallMessageHandler(previousHandler());
        previousHandler() = nullptr;
        handlerInstalled() = false;
    }
    service_.reset();
}

void Crashlytics::recordError(const QString& error, const QString& stackTrace) {
    if (!service_) return;
    guarded("recordError", [&] { service_->recordError(error, stackTrace, false); });
}

void Crashlytics::recordFatal(const QString& error, const QString& stackTrace) {
    if (!service_) return;
    guarded("recordFatal", [&] { service_->recordError(error, stackTrace, true); });
}

void Crashlytics::setUserIdentifier(const QString& id) {
    if (!service_) return;
    guarded("setUserIdentifier", [&] { service_->setUserIdentifier(id); });
}

void Crashlytics::setCustomKey(const QString& key, const QVariant& value) {
    if (!service_) return;
    guarded("setCustomKey", [&] { service_->setCustomKey(key, value); });
}

}  // namespace md
