// Product analytics. Until attach() (and for the whole run when the cloud
// back end is unavailable) every call does nothing; no call ever throws.
#pragma once
#include <QString>
#include <QVariantMap>
#include <memory>

namespace md {

// What the system needs of the analytics service.
class AnalyticsService {
public:
    virtual ~AnalyticsService() = default;
    virtual void logEvent(const QString& name, const QVariantMap& parameters) = 0;
    virtual void setUserId(const QString& id) = 0;
    virtual void setUserProperty(const QString& name, const QString& value) = 0;
};

// Logs "screen_view" with "screen_name" whenever a named route becomes the top route.
class AnalyticsRouteObserver {
public:
    explicit AnalyticsRouteObserver(AnalyticsService* service) : service_(service) {}
    void didBecomeTop(const QString& routeName);

private:
    AnalyticsService* service_;
};

class Analytics {
public:
    static Analytics& instance();

    void attach(std::shared_ptr<AnalyticsService> service);
    bool isAttached() const { return service_ != nullptr; }
    AnalyticsRouteObserver* routeObserver() const { return observer_.get(); }
    void detachForTesting();

    void logEvent(const QString& name, const QVariantMap& parameters = {});
    void setUserId(const QString& id);
    void setUserProperty(const QString& name, const QString& value);

    void scoreImported(const QString& source);
    void scanCompleted(int pages);
    void scoreExported(const QString& format);
    void onboardingCompleted(int instrumentCount);
    void handsOverlayToggled(bool enabled);
    void playbackStarted();
    void scoreOpened();
    void pianoModeEntered();
    void practiceSessionStarted();
    void practiceSessionEnded(int seconds);
    void trainingSessionCompleted(int chunks, int xp);

private:
    std::shared_ptr<AnalyticsService> service_;
    std::unique_ptr<AnalyticsRouteObserver> observer_;
};

}  // namespace md
