// The system's named routes and the route factory that turns a route name
// and its arguments into what the navigator shows: deep links rewritten,
// query parameters as arguments, unknown paths to the splash.
#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <optional>

namespace md {

enum class PageRoutes {
    splash, login, scanner, processing, scoreViewer, library, importHub, settings,
    audioImport, discover, pianoMode, onboarding, training, practice, academy
};

QString routePath(PageRoutes route);
QList<PageRoutes> allPageRoutes();
std::optional<PageRoutes> pageRouteForPath(const QString& path);
// Routes shown inside the responsive shell (all but splash, login,
// onboarding and training, which have screens of their own).
bool isShellRoute(PageRoutes route);

struct RouteSettings {
    std::optional<QString> name;
    QVariant arguments;
    // The arguments were read from the name's query (outside input, say a
    // link from the desktop) rather than pushed by the app.
    bool argumentsFromQuery = false;
};

struct GeneratedRoute {
    PageRoutes route = PageRoutes::splash;
    RouteSettings settings;  // normalised name and arguments
    bool shell = false;
    bool loginLinkMode = false;  // "/login" with the argument "link"
};

// The route factory. Always gives a route; never throws.
GeneratedRoute generateRoute(const RouteSettings& incoming);

// Query parameters in their order ("+" and %20 read as a space).
using QueryParams = QList<QPair<QString, QString>>;
QueryParams parseQuery(const QString& query);
// Standard form encoding of a URI query (spaces become "+").
QString encodeQuery(const QueryParams& params);

}  // namespace md
