/*
 * Passes usage events, the user id and user properties to one attached service. The named event
 * methods all go through logEvent(), while the route observer calls the service directly. Each
 * path first checks that a service is there and turns a std::exception into a log line, so a
 * failing service does not interrupt the feature that reported the event.
 */
#include "core/analytics.h"

#include "core/log.h"

namespace md {

// Does not go through Analytics::logEvent(), so it needs its own null check and catch. A route
// without a name is not recorded.
void AnalyticsRouteObserver::didBecomeTop(const QString& routeName) {
    if (!service_ || routeName.isEmpty()) return;
    try {
        service_->logEvent(QStringLiteral("screen_view"), {{QStringLiteral("screen_name"), routeName}});
    } catch (const std::exception& e) {
        log::write(QStringLiteral("Analytics"), QStringLiteral("screen_view failed: ") + e.what());
    }
}

Analytics& Analytics::instance() {
    static Analytics a;
    return a;
}

void Analytics::attach(std::shared_ptr<AnalyticsService> service) {
    // The observer gets a raw pointer into service_, so service_ is set first. Attaching again
    // replaces the observer too: a pointer taken earlier from routeObserver() must not be used
    // afterwards.
    service_ = std::move(service);
    observer_ = std::make_unique<AnalyticsRouteObserver>(service_.get());
}

void Analytics::detachForTesting() {
    // The observer goes first, as it points at the service released next.
    observer_.reset();
    service_.reset();
}

void Analytics::logEvent(const QString& name, const QVariantMap& parameters) {
    if (!service_) return;
    try {
        service_->logEvent(name, parameters);
    } catch (const std::exception& e) {
        // The event's own name starts the log line, which tells failures of different events
        // apart.
        log::write(QStringLiteral("Analytics"), name + QStringLiteral(" failed: ") + e.what());
    }
}

void Analytics::setUserId(const QString& id) {
    if (!service_) return;
    try {
        service_->setUserId(id);
    } catch (const std::exception& e) {
        log::write(QStringLiteral("Analytics"), QStringLiteral("setUserId failed: ") + e.what());
    }
}

void Analytics::setUserProperty(const QString& name, const QString& value) {
    if (!service_) return;
    try {
        service_->setUserProperty(name, value);
    } catch (const std::exception& e) {
        log::write(QStringLiteral("Analytics"), QStringLiteral("setUserProperty failed: ") + e.what());
    }
}

// The event names and parameter keys here and below are handed to the service as written; renaming
// one separates new records from those already stored.
void Analytics::scoreImported(const QString& source) {
    logEvent(QStringLiteral("score_imported"), {{QStringLiteral("source"), source}});
}
void Analytics::scanCompleted(int pages) {
    logEvent(QStringLiteral("scan_completed"), {{QStringLiteral("pages"), pages}});
}
void Analytics::scoreExported(const QString& format) {
    logEvent(QStringLiteral("score_exported"), {{QStringLiteral("format"), format}});
}
void Analytics::onboardingCompleted(int count) {
    logEvent(QStringLiteral("onboarding_completed"), {{QStringLiteral("instrument_count"), count}});
}
void Analytics::handsOverlayToggled(bool enabled) {
    logEvent(QStringLiteral("hands_overlay_toggled"), {{QStringLiteral("enabled"), enabled}});
}
// Events without details rely on the default empty parameter map.
void Analytics::playbackStarted() { logEvent(QStringLiteral("playback_started")); }
void Analytics::scoreOpened() { logEvent(QStringLiteral("score_opened")); }
void Analytics::pianoModeEntered() { logEvent(QStringLiteral("piano_mode_entered")); }
void Analytics::practiceSessionStarted() { logEvent(QStringLiteral("practice_session_started")); }
void Analytics::practiceSessionEnded(int seconds) {
    logEvent(QStringLiteral("practice_session_ended"), {{QStringLiteral("duration_seconds"), seconds}});
}
// Both numbers travel in one event: 5 chunks and 40 xp give a single training_session_completed
// with chunks 5 and xp 40.
void Analytics::trainingSessionCompleted(int chunks, int xp) {
    logEvent(QStringLiteral("training_session_completed"),
             {{QStringLiteral("chunks"), chunks}, {QStringLiteral("xp"), xp}});
}

}  // namespace md
