/*
 * Holds one factory per shell view in a process-wide table, where registering again replaces the
 * earlier factory and create() calls the one found with the route arguments and parent.
 */
#include "routing/shell_view.h"

namespace md {

ShellViewRegistry& ShellViewRegistry::instance() {
    static ShellViewRegistry r;
    return r;
}

void ShellViewRegistry::registerView(ShellView view, ShellViewFactory factory) {
    factories_[view] = std::move(factory);
}

void ShellViewRegistry::unregisterView(ShellView view) { factories_.erase(view); }

bool ShellViewRegistry::has(ShellView view) const { return factories_.count(view) != 0; }

QWidget* ShellViewRegistry::create(ShellView view, const QVariant& args, QWidget* parent) const {
    // find() leaves the table unchanged, so asking for an unregistered view adds no empty factory.
    auto it = factories_.find(view);
    return it == factories_.end() ? nullptr : it->second(args, parent);
}

}  // namespace md
