// Builds the page a generated route shows: a new responsive shell for shell
// routes, the splash and login screens, registered screens for the others,
// and a placeholder where nothing is registered yet.
#pragma once
#include <QWidget>

#include "routing/page_routes.h"

namespace md {
QWidget* buildRoutePage(const GeneratedRoute& route, QWidget* parent);
}
