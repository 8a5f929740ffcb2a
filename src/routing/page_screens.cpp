/*
 * Keeps the factories that make pages and picks one for a generated route. build() sends shell
 * routes to the shell factory alone; other routes try their own factory through create(), then the
 * fallback. When no branch returns a page, it logs the route name and gives an empty widget.
 */
#include "routing/page_screens.h"

#include "core/log.h"

namespace md {

PageScreenRegistry& PageScreenRegistry::instance() {
    static PageScreenRegistry r;
    return r;
}
void PageScreenRegistry::registerScreen(PageRoutes route, PageScreenFactory factory) {
    // A second registration for the same route replaces the first.
    factories_[route] = std::move(factory);
}
void PageScreenRegistry::unregisterScreen(PageRoutes route) { factories_.erase(route); }
bool PageScreenRegistry::has(PageRoutes route) const { return factories_.count(route) != 0; }
QWidget* PageScreenRegistry::create(const GeneratedRoute& route, QWidget* parent) const {
    auto it = factories_.find(route.route);
    return it == factories_.end() ? nullptr : it->second(route, parent);
}

void PageScreenRegistry::setShellFactory(PageScreenFactory factory) {
    shell_ = std::move(factory);
}
void PageScreenRegistry::setFallback(PageScreenFactory factory) {
    fallback_ = std::move(factory);
}

QWidget* PageScreenRegistry::build(const GeneratedRoute& route, QWidget* parent) const {
    if (route.shell) {
        if (shell_) return shell_(route, parent);
    } else if (QWidget* w = create(route, parent)) {
        return w;
    } else if (fallback_) {
        return fallback_(route, parent);
    }
    log::write(QStringLiteral("Router"), QStringLiteral("nothing registered for ") +
                                             route.settings.name.value_or(QStringLiteral("/")));
    return new QWidget(parent);
}

}  // namespace md
