// The host side of "melodrift/desktop_sharing": files the desktop asks us to
// open are queued until the library says it is ready, then pushed to it with
// "openFiles". Main thread only.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include "core/async.h"
#include "core/method_channel.h"

namespace md::host {

class DesktopSharing {
public:
    static DesktopSharing& instance();

    // One open request of paths (logged, then pushed or queued).
    void openFiles(const QStringList& paths);
    // One open request of URLs: only file URLs are kept.
    void openUrls(const QList<QUrl>& urls);
    // Pushes at once when the library is ready and the handler installed,
    // else appends to the queue.
    void deliver(const QStringList& paths);

    // Installs the channel handler (the channel is "set" from then on).
    void install();
    Task<QVariant> handle(MethodCall call);

    const QStringList& pendingFiles() const { return pending_; }
    bool libraryReady() const { return ready_; }
    void resetForTesting();

    // ["a", "b"]: the list form of the log lines, cut after ten paths.
    static QString listForLog(const QStringList& paths);

private:
    void push(const QStringList& paths);

    QStringList pending_;
    bool ready_ = false;
    bool installed_ = false;
};

}  // namespace md::host
