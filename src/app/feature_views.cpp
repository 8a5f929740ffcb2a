#include "app/feature_views.h"

#include "features/settings/settings_screen.h"
#include "routing/shell_view.h"

namespace md {
void registerFeatureViews() {
    // Features add their ShellViewRegistry::registerView calls here.
    ShellViewRegistry::instance().registerView(
        ShellView::settings, [](const QVariant&, QWidget* parent) { return new SettingsScreen(parent); });
}
}  // namespace md
