// Ending a helper process the bench or a process test started: asked first,
// killed when it has not ended within its grace.
#pragma once
#include <QProcess>

namespace bench {

inline void endProcess(QProcess& p, int graceMs, int afterKillMs = 3000) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(graceMs)) p.kill();
    p.waitForFinished(afterKillMs);
}

}  // namespace bench
