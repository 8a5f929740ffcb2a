// Screens of the routes shown outside the shell ("/onboarding",
// "/training"), plugged in by their features. The splash and the login
// screen are built by the router itself.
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
    QWidget* create(const GeneratedRoute& route, QWidget* parent) const;

private:
    std::map<PageRoutes, PageScreenFactory> factories_;
};

}  // namespace md
