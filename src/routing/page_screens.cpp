#include "routing/page_screens.h"

namespace md {

PageScreenRegistry& PageScreenRegistry::instance() {
    static PageScreenRegistry r;
    return r;
}
void PageScreenRegistry::registerScreen(PageRoutes route, PageScreenFactory factory) {
    factories_[route] = std::move(factory);
}
void PageScreenRegistry::unregisterScreen(PageRoutes route) { factories_.erase(route); }
bool PageScreenRegistry::has(PageRoutes route) const { return factories_.count(route) != 0; }
QWidget* PageScreenRegistry::create(const GeneratedRoute& route, QWidget* parent) const {
    auto it = factories_.find(route.route);
    return it == factories_.end() ? nullptr : it->second(route, parent);
}

}  // namespace md
