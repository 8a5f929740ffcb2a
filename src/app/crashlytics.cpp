/*
 * Forwards errors, user ids and keys to an attached crash report service. Until attach runs, and
 * after detachForTesting, the reporting calls return without doing anything.
 */
#include "app/crashlytics.h"

#include "app/log.h"

namespace md {
namespace {
// Reporting must not bring down the code that reports, so a std::exception from the service ends
// here as a log line; other thrown types still pass through.
template <class Fn>
void guarded(const char* what, Fn fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        log::write(QStringLiteral("Crashlytics"), QString::fromUtf8(what) + QStringLiteral(" failed: ") + e.what());
    }
}
}  // namespace

Crashlytics& Crashlytics::instance() {
    static Crashlytics c;
    return c;
}

// The service must not be null, as it is used at once to switch collection on.
void Crashlytics::attach(std::shared_ptr<CrashReportService> service) {
    service_ = std::move(service);
    guarded("setCollectionEnabled", [&] { service_->setCollectionEnabled(true); });
}

void Crashlytics::detachForTesting() { service_.reset(); }

void Crashlytics::recordError(const QString& error, const QString& stackTrace) {
    if (!service_) return;
    guarded("recordError", [&] { service_->recordError(error, stackTrace, false); });
}

// Differs from recordError in the last argument alone, which marks the report as fatal.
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
