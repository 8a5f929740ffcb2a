// Stand-in navigator until the application frame's router lands: records the
// route stack without showing anything.
#include "routing/app_router.h"

#include <QList>
#include <QPair>

namespace md {
struct AppRouter::Impl {
    // The last entry is the top of the stack. Each pair holds the route name first and its
    // arguments second, as currentRoute() and currentArguments() read them.
    QList<QPair<QString, QVariant>> stack;
};

AppRouter& AppRouter::instance() {
    static AppRouter r;
    return r;
}
AppRouter::AppRouter() : d(std::make_unique<Impl>()) {}
AppRouter::~AppRouter() = default;

// The task's result is an empty QVariant, given once the entry is recorded: it does not wait for a
// matching pop(), which drops the value it is passed.
Task<QVariant> AppRouter::pushNamed(QString route, QVariant arguments) {
    d->stack.append({route, arguments});
    co_return QVariant();
}
void AppRouter::pushReplacementNamed(QString route, QVariant arguments) {
    if (!d->stack.isEmpty()) d->stack.removeLast();
    d->stack.append({route, arguments});
}
void AppRouter::pushNamedAndRemoveAll(QString route, QVariant arguments) {
    d->stack.clear();
    d->stack.append({route, arguments});
}
void AppRouter::pop(QVariant) {
    if (!d->stack.isEmpty()) d->stack.removeLast();
}
// True from two entries up, so the bottom route alone gives false; pop() does not consult this.
bool AppRouter::canPop() const { return d->stack.size() > 1; }
QString AppRouter::currentRoute() const { return d->stack.isEmpty() ? QString() : d->stack.last().first; }
QVariant AppRouter::currentArguments() const {
    return d->stack.isEmpty() ? QVariant() : d->stack.last().second;
}
QWidget* AppRouter::navigatorWidget() const { return nullptr; }
}  // namespace md
