#include "app/opened_file_reveal.h"

#include <QTimer>
#include <memory>

#include "core/log.h"
#include "features/library/providers/opened_files_busy.h"
#include "features/omr/providers/omr_notifier.h"
#include "routing/app_router.h"

namespace md {
namespace {

bool openedFileShows() {
    if (openedFilesBusyProvider().state()) return false;
    if (!AppRouter::instance().currentRoute().startsWith(QStringLiteral("/score"))) return true;
    const OmrState& held = OmrNotifier::instance().state();
    return held.hasResult() || held.kind == OmrState::Kind::error;
}

struct Reveal {
    std::function<void()> reveal;
    QList<QMetaObject::Connection> watching;
    bool done = false;
};

}  // namespace

void revealWhenOpenedFileShows(QObject* context, std::function<void()> reveal, int boundMs) {
    auto state = std::make_shared<Reveal>();
    state->reveal = std::move(reveal);
    // Every call below is bound to `context`, so none comes once it is gone.
    // Once: the watchers are dropped so that later screens change nothing.
    const auto finish = [state](const char* why) {
        if (state->done) return;
        state->done = true;
        for (const auto& c : state->watching) QObject::disconnect(c);
        state->watching.clear();
        log::write(QStringLiteral("Startup"), QStringLiteral("window shown: ") + QLatin1String(why));
        state->reveal();
    };
    // A turn of the loop after the holder changes: the screen's own zero
    // timers (its page, its title) have run by then.
    const auto check = [state, context, finish] {
        if (state->done || !openedFileShows()) return;
        QTimer::singleShot(0, context, [finish] { finish("the opened file's screen is ready"); });
    };
    state->watching << QObject::connect(&openedFilesBusyProvider(), &NotifierBase::changed, context, check);
    state->watching << QObject::connect(&OmrNotifier::instance(), &NotifierBase::changed, context, check);
    QTimer::singleShot(boundMs, context, [finish] { finish("the opened file took long"); });
    check();
}

}  // namespace md
