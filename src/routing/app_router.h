// Named-route navigation over a stack of screens. Route names are the
// system's paths ("/", "/login", "/library", "/score", ...); arguments travel
// as a QVariant. A path that matches no route opens the splash "/".
#pragma once
#include <QString>
#include <QVariant>
#include <QWidget>

#include "app/async.h"

namespace md {

class AppRouter {
public:
    static AppRouter& instance();

    // Pushes a route above the current one; completes with the value the
    // route is popped with (invalid when popped without one).
    Task<QVariant> pushNamed(QString route, QVariant arguments = {});
    // Puts a route in place of the current one.
    void pushReplacementNamed(QString route, QVariant arguments = {});
    // Clears the stack and shows the route.
    void pushNamedAndRemoveAll(QString route, QVariant arguments = {});
    void pop(QVariant result = {});
    bool canPop() const;

    QString currentRoute() const;
    QVariant currentArguments() const;
    // The navigator's widget (null until the root view is built).
    QWidget* navigatorWidget() const;
    bool isMounted() const { return navigatorWidget() != nullptr; }

    AppRouter();
    ~AppRouter();
    struct Impl;
    Impl* impl() const { return d.get(); }

private:
    std::unique_ptr<Impl> d;
};

}  // namespace md
