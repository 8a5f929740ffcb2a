/*
 * Measures how late a repeating 10 ms timer fires in order to log the times its thread was too
 * busy to run events.
 */
#include "stall_watch.h"

#include <QElapsedTimer>
#include <QTimer>
#include <memory>

#include "core/log.h"

namespace md::host {

// The timer runs on the thread that calls this, so call it on the window's thread, where parent
// must live too. A 200 ms block delays the next tick and gives one line of about 200 ms.
void watchWindowThreadStalls(QObject* parent) {
    if (!qEnvironmentVariableIsSet("MELODRIFT_STALL_WATCH")) return;
    constexpr int kTickMs = 10;
    constexpr qint64 kReportedMs = 50;
    auto* ticker = new QTimer(parent);
    ticker->setTimerType(Qt::PreciseTimer);
    ticker->setInterval(kTickMs);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto last = std::make_shared<qint64>(0);
    QObject::connect(ticker, &QTimer::timeout, ticker, [clock, last] {
        const qint64 now = clock->elapsed();
        // A click that came just after the last tick waited this long.
        const qint64 held = now - *last;
        *last = now;
        if (held > kReportedMs)
            log::write(QStringLiteral("Melodrift"),
                       QStringLiteral("window thread held for %1 ms").arg(held));
    });
    ticker->start();
}

}  // namespace md::host
