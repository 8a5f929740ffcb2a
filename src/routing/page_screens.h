// What each route shows, plugged in from above: the shell for the shell
// routes, and the screens of the routes shown outside it ("/", "/login",
// "/onboarding", "/training"), with a fallback for a route that has none.
// The app registers them at start-up; tests may replace one.
#pragma once
#include <QWidget>
#include <functional>
#include <map>

#include "routing/page_routes.h"

namespace md {

using PageScreenFactory = std::function<QWidget*(const GeneratedRoute& route, QWidget* parent)>;

class PageScreenRegistry {
public:
    static PageScreenRegistry& instance();
    void registerScreen(PageRoutes route, PageScreenFactory factory);
    void unregisterScreen(PageRoutes route);
    bool has(PageRoutes route) const;
    // The page of a route outside the shell; null when none is registered.
    QWidget* create(const GeneratedRoute& route, QWidget* parent) const;

    // Builds the page of every shell route.
    void setShellFactory(PageScreenFactory factory);
    // Shows a route outside the shell whose screen is not registered.
    void setFallback(PageScreenFactory factory);
    // The page the route shows (an empty one, with a log line, when nothing
    // was plugged in for it).
    QWidget* build(const GeneratedRoute& route, QWidget* parent) const;

private:
    std::map<PageRoutes, PageScreenFactory> factories_;
    PageScreenFactory shell_;
    PageScreenFactory fallback_;
};

}  // namespace md
