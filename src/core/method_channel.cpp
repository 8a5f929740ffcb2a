/*
 * Routes calls through one process-wide table keyed by channel name and end, so channel objects
 * with the same name and end share a handler. invokeMethod looks up the opposite end, awaits its
 * answer and turns NotImplemented into MissingPluginException; other exceptions reach the caller
 * unchanged.
 */
#include "core/method_channel.h"

#include <QHash>
#include <QPair>

namespace md {
namespace {
using Key = QPair<QString, int>;
QHash<Key, MethodHandler>& handlers() {
    static QHash<Key, MethodHandler> h;
    return h;
}
int other(MethodChannel::End end) {
    return end == MethodChannel::End::Library ? int(MethodChannel::End::Host)
                                              : int(MethodChannel::End::Library);
}
}  // namespace

Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) const {
    // Copied into the coroutine, so the error raised after the wait does not depend on the channel
    // object still existing.
    const QString channel = name_;
    auto it = handlers().find(Key(channel, other(end_)));
    if (it == handlers().end() || !*it) throw MissingPluginException(method, channel);
    MethodHandler handler = *it;  // copy: the table may change while we wait
    // Named locals, not temporaries, in the awaited expression: GCC 12
    // destroys such temporaries twice when the awaited task throws.
    MethodCall call{method, std::move(arguments)};
    Task<QVariant> pending = handler(std::move(call));
    QVariant answer;
    bool notImplemented = false;
    try {
        answer = co_await std::move(pending);
    } catch (const NotImplemented&) {
        notImplemented = true;
    }
    if (notImplemented) throw MissingPluginException(method, channel);
    co_return answer;
}

void MethodChannel::setMethodCallHandler(MethodHandler handler) const {
    const Key key(name_, int(end_));
    if (handler) {
        // Replaces an earlier handler under the same key; calls already waiting keep the copy they
        // took.
        handlers().insert(key, std::move(handler));
    } else {
        handlers().remove(key);
    }
}

bool MethodChannel::hasHandler() const { return handlers().contains(Key(name_, int(end_))); }

}  // namespace md
