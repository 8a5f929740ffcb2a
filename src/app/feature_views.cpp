#include "app/feature_views.h"

#include "routing/shell_view.h"

namespace md {
void registerFeatureViews() {
    // Features add their ShellViewRegistry::registerView calls here.
}
}  // namespace md
