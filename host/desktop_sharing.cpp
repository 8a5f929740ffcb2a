/*
 * Holds the paths of open requests until the channel handler is installed and the library has sent
 * markLibraryReady; from then on each request goes out as its own "openFiles" call. The library
 * empties the queue with getPendingFiles, and markLibraryReady pushes what was queued after that
 * fetch. The queue and both flags have no lock, so calls must stay on one thread.
 */
#include "desktop_sharing.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/log_values.h"
#include "host_channels.h"

namespace md::host {
namespace {
void hostLog(const QString& message) { log::write(QStringLiteral("Melodrift"), message); }

// The paths are taken by value because a reference parameter could dangle once the coroutine
// suspends.
Task<> pushCall(QStringList paths) {
    const MethodChannel channel(kDesktopSharingChannel, MethodChannel::End::Host);
    QVariantList list;
    for (const QString& p : paths) list.append(p);
    Task<QVariant> call = channel.invokeMethod(QStringLiteral("openFiles"), QVariant(list));
    // push() drops the task, so a failed call has to be caught and logged here.
    try {
        co_await std::move(call);
    } catch (const std::exception& e) {
        // The library's answer is not awaited by contract; only note it.
        hostLog(QStringLiteral("openFiles push not handled: ") + errorText(e));
    }
}
}  // namespace

DesktopSharing& DesktopSharing::instance() {
    static DesktopSharing s;
    return s;
}

QString DesktopSharing::listForLog(const QStringList& paths) {
    return log::quotedList(paths);
}

void DesktopSharing::openFiles(const QStringList& paths) {
    hostLog(QStringLiteral("openFiles: ") + QString::number(paths.size()) +
            QStringLiteral(" file(s): ") + listForLog(paths));
    deliver(paths);
}

void DesktopSharing::openUrls(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& u : urls)
        if (u.isLocalFile()) paths.append(u.toLocalFile());
    hostLog(QStringLiteral("openURLs: ") + QString::number(urls.size()) +
            QStringLiteral(" url(s) -> ") + QString::number(paths.size()) +
            QStringLiteral(" file path(s): ") + listForLog(paths));
    // With one web URL and one file URL the log reads 2 -> 1 and one path is delivered; with no
    // file URL nothing is pushed or queued.
    if (!paths.isEmpty()) deliver(paths);
}

void DesktopSharing::deliver(const QStringList& paths) {
    if (ready_ && installed_) {
        push(paths);
    } else {
        // Requests merge into one flat list here: their boundaries are lost, while order and
        // duplicates are kept.
        pending_.append(paths);
    }
}

void DesktopSharing::push(const QStringList& paths) {
    auto running = pushCall(paths);
    Q_UNUSED(running);
}

void DesktopSharing::install() {
    // The lambda keeps `this`, so the object must outlive the installed handler.
    MethodChannel(kDesktopSharingChannel, MethodChannel::End::Host)
        .setMethodCallHandler([this](MethodCall call) { return handle(std::move(call)); });
    installed_ = true;
}

Task<QVariant> DesktopSharing::handle(MethodCall call) {
    if (call.method == QStringLiteral("getPendingFiles")) {
        // Taking and emptying in one step means a second fetch, or the flush below, does not hand
        // out the same paths again.
        const QStringList taken = std::exchange(pending_, QStringList());
        hostLog(QStringLiteral("getPendingFiles -> ") + QString::number(taken.size()) +
                QStringLiteral(" file(s): ") + listForLog(taken));
        co_return QVariant(taken);
    }
    if (call.method == QStringLiteral("markLibraryReady")) {
        ready_ = true;
        hostLog(QStringLiteral("markLibraryReady"));
        // Paths that came after the library's last fetch would otherwise stay
        // queued for good: hand them over as one request.
        if (!pending_.isEmpty() && installed_) {
            const QStringList late = std::exchange(pending_, QStringList());
            hostLog(QStringLiteral("markLibraryReady flushes ") + QString::number(late.size()) +
                    QStringLiteral(" file(s): ") + listForLog(late));
            push(late);
        }
        co_return QVariant();
    }
    throw NotImplemented();
}

// installed_ is left alone because the handler stays on the channel; the next markLibraryReady is
// enough to resume pushing.
void DesktopSharing::resetForTesting() {
    pending_.clear();
    ready_ = false;
}

}  // namespace md::host
