/*
 * Keeps a list of route entries, the last one on top, in step with the pages of a QStackedWidget.
 * A route is built by make() or adopt(), appended to the list and brought into view by showTop().
 * It leaves by being taken out of the list and then passed to dispose(), which removes the page
 * and completes the push that waits for it. Pages carry a marker property, by which pageOf() finds
 * the route that a widget belongs to.
 */
#include "routing/app_router.h"

#include <QCoroSignal>
#include <QStackedWidget>

#include "core/analytics.h"
#include "core/log.h"
#include "routing/page_screens.h"

namespace md {
namespace {
const char* kPageProperty = "md_route_page";

// Completes a pushNamed when its route leaves the navigator.
class RouteCompletion : public QObject {
    Q_OBJECT
public:
    void complete(const QVariant& result) {
        // Only the first result counts. The object deletes itself later, so a second call can
        // still arrive before it is gone.
        if (done_) return;
        done_ = true;
        Q_EMIT completed(result);
        deleteLater();
    }
Q_SIGNALS:
    void completed(QVariant result);

private:
    bool done_ = false;
};

// The pointers are guarded because pages and completions are deleted through the event loop or by
// their parent, while copies of the entry may still exist.
struct Entry {
    GeneratedRoute route;
    QPointer<QWidget> page;
    QPointer<RouteCompletion> completion;
};
}  // namespace

struct AppRouter::Impl {
    QPointer<QStackedWidget> stack;
    QList<Entry> entries;
    struct PopGuard {
        QPointer<QWidget> widget;
        std::function<void()> onRefusedPop;
    };
    QList<PopGuard> popGuards;

    QStackedWidget* ensureStack() {
        if (!stack) {
            // The stack can be destroyed along with its parent. Its pages go with it, so the old
            // entries no longer stand for anything.
            entries.clear();
            stack = new QStackedWidget;
            stack->setObjectName(QStringLiteral("Navigator"));
        }
        return stack;
    }

    Entry make(const QString& name, const QVariant& arguments) {
        Entry e;
        e.route = generateRoute({name, arguments});
        QStackedWidget* s = ensureStack();
        adopt(e, PageScreenRegistry::instance().build(e.route, s));
        return e;
    }

    // The entry takes `page` into the navigator.
    void adopt(Entry& e, QWidget* page) {
        e.page = page;
        e.page->setProperty(kPageProperty, true);
        e.completion = new RouteCompletion;
        // The stack becomes the page's parent and owner. When it already shows a page, that one
        // stays in view until showTop() switches.
        ensureStack()->addWidget(e.page);
    }

    // Every viewer shows the one current score: a viewer opened again takes
    // the place of one further down, which would otherwise stay alive out of
    // sight and answer every change of the page and of playback as well.
    void dropViewersBelowTop() {
        if (entries.isEmpty() || entries.last().route.route != PageRoutes::scoreViewer) return;
        QList<Entry> older;
        // Going downwards, takeAt() does not shift the entries still to be visited, and starting
        // at size - 2 spares the top. With library, viewer, settings, viewer, the entry at 1 goes
        // and library, settings, viewer remain.
        for (qsizetype i = entries.size() - 2; i >= 0; --i)
            if (entries[i].route.route == PageRoutes::scoreViewer) older.append(entries.takeAt(i));
        // Out of the list first: a push awaiting one of them resumes as it ends.
        for (Entry& old : older) dispose(old, {});
    }

    // Shows the entry on top; completes with the value it is popped with.
    Task<QVariant> push(Entry e) {
        QPointer<RouteCompletion> completion = e.completion;
        entries.append(e);
        dropViewersBelowTop();
        showTop();
        if (!completion) co_return QVariant();
        auto waiting = qCoro(completion.data(), &RouteCompletion::completed);
        const QVariant result = co_await std::move(waiting);
        co_return result;
    }

    // Expects an entry already taken out of the list, or one whose list is about to be cleared. A
    // default QVariant as result tells the waiting push that the route ended without a value.
    void dispose(Entry& e, const QVariant& result) {
        if (e.page) {
            if (stack) stack->removeWidget(e.page);
            // removeWidget() leaves the page a child of the stack and deletion waits for the event
            // loop, so it is hidden at once.
            e.page->hide();
            e.page->deleteLater();
        }
        if (e.completion) e.completion->complete(result);
    }

    void showTop() {
        if (!stack || entries.isEmpty()) return;
        // Desktop routes change at once, without a transition.
        stack->setCurrentWidget(entries.last().page);
        // Told after each change of the top, so a page uncovered by a pop is reported like a new
        // one.
        if (auto* observer = Analytics::instance().routeObserver())
            observer->didBecomeTop(entries.last().route.settings.name.value_or(QString()));
    }

    int indexOfPage(const QWidget* page) const {
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].page == page) return i;
        return -1;
    }
};

AppRouter& AppRouter::instance() {
    static AppRouter r;
    return r;
}
AppRouter::AppRouter() : d(std::make_unique<Impl>()) {}
AppRouter::~AppRouter() = default;

QWidget* AppRouter::createNavigator(QWidget* parent, QString initialRoute) {
    // Pushes still waiting on the old navigator complete with an invalid value.
    for (auto& e : d->entries) d->dispose(e, {});
    d->entries.clear();
    if (d->stack) d->stack->deleteLater();
    // deleteLater() leaves the pointer set for now; without the reset, ensureStack() would hand
    // back the dying stack.
    d->stack = nullptr;
    QStackedWidget* s = d->ensureStack();
    if (parent) s->setParent(parent);
    d->entries.append(d->make(initialRoute, {}));
    d->showTop();
    return s;
}

Task<QVariant> AppRouter::pushNamed(QString route, QVariant arguments) {
    return d->push(d->make(route, arguments));
}

Task<QVariant> AppRouter::pushPage(QWidget* page, QString name) {
    Entry e;
    if (!name.isEmpty()) e.route.settings.name = name;
    d->adopt(e, page);
    return d->push(e);
}

void AppRouter::pushReplacementNamed(QString route, QVariant arguments) {
    // Built before the old route is touched, so if building throws, the current route stays.
    Entry e = d->make(route, arguments);
    if (!d->entries.isEmpty()) {
        Entry old = d->entries.takeLast();
        d->dispose(old, {});
    }
    d->entries.append(e);
    d->dropViewersBelowTop();
    d->showTop();
}

void AppRouter::pushNamedAndRemoveAll(QString route, QVariant arguments) {
    Entry e = d->make(route, arguments);
    // The list is tested afresh each time, because disposing of an entry can resume code that uses
    // the router.
    while (!d->entries.isEmpty()) {
        Entry old = d->entries.takeLast();
        d->dispose(old, {});
    }
    d->entries.append(e);
    d->showTop();
}

void AppRouter::addPopGuard(QWidget* widget, std::function<void()> onRefusedPop) {
    if (widget) d->popGuards.append({widget, std::move(onRefusedPop)});
}

void AppRouter::pop(QVariant result) {
    // Guards are not removed when their widget dies; the dead ones are swept out here.
    d->popGuards.removeIf([](const Impl::PopGuard& g) { return g.widget.isNull(); });
    if (!d->entries.isEmpty()) {
        const QWidget* top = d->entries.last().page;
        for (const auto& guard : std::as_const(d->popGuards)) {
            // Only guards on the top page count, and the first one added answers alone. The result
            // is then dropped and the route stays. This comes before the depth test, so a guard on
            // the last remaining route is asked too.
            if (top && pageOf(guard.widget) == top) {
                // A copy: the guard may replace the route and so end itself.
                const std::function<void()> refused = guard.onRefusedPop;
                if (refused) refused();
                return;
            }
        }
    }
    // The last route is never popped, so the navigator does not end up empty this way.
    if (d->entries.size() <= 1) {
        log::write(QStringLiteral("Router"), QStringLiteral("pop ignored on the last route"));
        return;
    }
    Entry old = d->entries.takeLast();
    d->dispose(old, result);
    d->showTop();
}

bool AppRouter::canPop() const {
    return d->entries.size() > 1;
}

QString AppRouter::currentRoute() const {
    return d->entries.isEmpty() ? QString()
                                : d->entries.last().route.settings.name.value_or(QString());
}
QVariant AppRouter::currentArguments() const {
    return d->entries.isEmpty() ? QVariant() : d->entries.last().route.settings.arguments;
}
QWidget* AppRouter::navigatorWidget() const {
    return d->stack;
}

QWidget* AppRouter::pageOf(const QWidget* widget) const {
    // Starts at the widget itself and stops at the nearest marked page, so a page yields itself.
    for (auto* w = widget; w; w = w->parentWidget())
        if (w->property(kPageProperty).toBool()) return const_cast<QWidget*>(w);
    return nullptr;
}

bool AppRouter::isShown(const QWidget* widget) const {
    if (!widget) return false;
    const QWidget* page = pageOf(widget);
    // A page that has left the list can live on until its deferred deletion, so the marker alone
    // does not prove that it is shown.
    return !page || d->indexOfPage(page) >= 0;
}

bool AppRouter::isTop(const QWidget* widget) const {
    const QWidget* page = pageOf(widget);
    return page && !d->entries.isEmpty() && d->entries.last().page == page;
}

RouteSettings AppRouter::settingsOf(const QWidget* widget) const {
    const int i = d->indexOfPage(pageOf(widget));
    // A widget on no listed route gets default settings.
    return i < 0 ? RouteSettings{} : d->entries[i].route.settings;
}

void AppRouter::removeRouteOf(const QWidget* widget) {
    const int i = d->indexOfPage(pageOf(widget));
    if (i < 0) return;
    // Noted before takeAt() changes the size. When a lower route goes, the page in view stays and
    // the observer hears nothing.
    const bool wasTop = i == d->entries.size() - 1;
    Entry old = d->entries.takeAt(i);
    d->dispose(old, {});
    if (wasTop) d->showTop();
}

// Ordered from the bottom of the stack to the top, with an empty string for a route without a
// name.
QStringList AppRouter::routeNames() const {
    QStringList names;
    for (const auto& e : d->entries) names.append(e.route.settings.name.value_or(QString()));
    return names;
}

int AppRouter::depth() const {
    return static_cast<int>(d->entries.size());
}

void appBack(const QWidget*) {
    auto& router = AppRouter::instance();
    if (router.canPop()) {
        router.pop();
        return;
    }
    // The query is cut off before comparing, so "/library?tab=1" counts as the library and nothing
    // happens.
    if (router.currentRoute().section(QLatin1Char('?'), 0, 0) != QLatin1String("/library"))
        router.pushReplacementNamed(QStringLiteral("/library"));
}

}  // namespace md

#include "app_router.moc"
