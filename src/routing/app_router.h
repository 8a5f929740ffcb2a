// Named-route navigation over a stack of screens. Route names are the
// system's paths ("/", "/login", "/library", "/score", ...); arguments travel
// as a QVariant. A path that matches no route opens the splash "/".
#pragma once
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "core/async.h"
#include "routing/page_routes.h"

namespace md {

class AppRouter {
public:
    static AppRouter& instance();

    // Pushes a route above the current one; completes with the value the
    // route is popped with (invalid when popped without one).
    Task<QVariant> pushNamed(QString route, QVariant arguments = {});
    // Pushes a page that has no route name of its own (a viewer over the
    // current screen, say); the router owns it from here on.
    Task<QVariant> pushPage(QWidget* page, QString name = {});
    // Puts a route in place of the current one.
    void pushReplacementNamed(QString route, QVariant arguments = {});
    // Clears the stack and shows the route.
    void pushNamedAndRemoveAll(QString route, QVariant arguments = {});
    // A pop of a route that holds a guarded widget is refused and calls the
    // guard instead; the guard ends with the widget.
    void pop(QVariant result = {});
    void addPopGuard(QWidget* widget, std::function<void()> onRefusedPop);
    bool canPop() const;

    QString currentRoute() const;
    QVariant currentArguments() const;
    // The navigator's widget (null until the root view is built).
    QWidget* navigatorWidget() const;
    bool isMounted() const { return navigatorWidget() != nullptr; }

    // The route factory (normalised settings, deep links, unknown paths).
    static GeneratedRoute onGenerateRoute(const RouteSettings& settings) {
        return generateRoute(settings);
    }

    // Makes the navigator (a QStackedWidget) showing `initialRoute`. A
    // previous navigator is dropped with its routes.
    QWidget* createNavigator(QWidget* parent = nullptr, QString initialRoute = QStringLiteral("/"));
    // The route page that holds `widget` (the widget itself or an ancestor),
    // or null when it is on no route.
    QWidget* pageOf(const QWidget* widget) const;
    // False once the widget's route has left the navigator; true for a
    // widget that lives outside any route (tests, dialogs).
    bool isShown(const QWidget* widget) const;
    bool isTop(const QWidget* widget) const;
    // The normalised settings of the widget's route.
    RouteSettings settingsOf(const QWidget* widget) const;
    // Takes the widget's route out from under the routes above it.
    void removeRouteOf(const QWidget* widget);
    QStringList routeNames() const;
    int depth() const;

    AppRouter();
    ~AppRouter();
    struct Impl;
    Impl* impl() const { return d.get(); }

private:
    std::unique_ptr<Impl> d;
};

// Back when the navigator can go back; otherwise to "/library" (nothing on
// the library itself).
void appBack(const QWidget* context);

}  // namespace md
