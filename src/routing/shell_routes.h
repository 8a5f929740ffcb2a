// Which view the responsive shell shows for a route name, and the "slug"
// argument of "/discover". The shell decides from the name alone.
#pragma once
#include <QString>
#include <QVariant>
#include <optional>

#include "routing/shell_view.h"

namespace md {

// The part of the name before the first "?"; unknown paths give library.
ShellView routeToShellView(const std::optional<QString>& routeName);
// "slug" of a map argument when it is a text; nothing otherwise.
std::optional<QString> slugArgument(const QVariant& arguments);
// Readable name of a view ("Library", "Stage Piano", ...).
QString shellViewTitle(ShellView view);

}  // namespace md
