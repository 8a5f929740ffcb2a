/*
 * Turns method calls into calls on a VideoEncoder, and its callbacks back into awaited results. A
 * handler checks its arguments, passes a callback that fulfils a promise, and suspends on the
 * matching future until an event posted to the main thread sets it. Failures leave as
 * PlatformException: INVALID_ARGUMENTS when the arguments are no map, ENCODE_FAILED for bad values
 * or an encoder's error. A streamed export needs the id from beginEncode for its addFrame and
 * finishEncode calls.
 */
#include "video_export/video_export_channel.h"

#include <QCoreApplication>
#include <QPromise>
#include <climits>
#include <memory>

#include "core/method_channel.h"
#include "host_channels.h"
#include "video_export/encode_request.h"
#include "video_export/video_encoder.h"

namespace md::host {
namespace {

struct EncodeAnswer {
    std::optional<QString> path;
    std::optional<QString> error;
};

// Takes a hash as well as a map, unlike the streamed calls, and passes the single values on
// unchecked.
Task<QVariant> encode(VideoEncoder& encoder, QVariant arguments) {
    const int type = arguments.typeId();
    if (type != QMetaType::QVariantMap && type != QMetaType::QVariantHash)
        throw PlatformException(QStringLiteral("INVALID_ARGUMENTS"),
                                QStringLiteral("args required"));
    QVariantMap args;
    if (type == QMetaType::QVariantMap) {
        args = arguments.toMap();
    } else {
        const QVariantHash hash = arguments.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it) args.insert(it.key(), it.value());
    }
    // Shared because std::function needs a callable that can be copied, while a QPromise can only
    // be moved. It is started before the encoder gets it, as the completion may run before
    // encode() returns.
    auto promise = std::make_shared<QPromise<EncodeAnswer>>();
    QFuture<EncodeAnswer> future = promise->future();
    promise->start();
    encoder.encode(args, [promise](std::optional<QString> path, std::optional<QString> error) {
        // Every answer goes out on the main thread, also one decided at once.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [promise, path, error] {
                promise->addResult(EncodeAnswer{path, error});
                promise->finish();
            },
            Qt::QueuedConnection);
    });
    const EncodeAnswer answer = co_await future;
    if (answer.path) co_return *answer.path;
    throw PlatformException(QStringLiteral("ENCODE_FAILED"),
                            answer.error.value_or(QStringLiteral("unknown")));
}

// A value the worker hands over, delivered on the main thread.
template <class T>
struct MainThreadAnswer {
    // Copies of the struct share this promise, so the copy in the encoder's callback settles the
    // future the handler waits on.
    std::shared_ptr<QPromise<T>> promise = std::make_shared<QPromise<T>>();
    MainThreadAnswer() { promise->start(); }
    QFuture<T> future() const { return promise->future(); }
    // Meant for one call, as it finishes the promise. The posted lambda holds its own reference,
    // so the callback may be gone before the event runs.
    void deliver(T value) const {
        auto p = promise;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [p, value] {
                p->addResult(value);
                p->finish();
            },
            Qt::QueuedConnection);
    }
};

QVariantMap mapArgs(const QVariant& arguments) {
    if (arguments.typeId() != QMetaType::QVariantMap)
        throw PlatformException(QStringLiteral("INVALID_ARGUMENTS"),
                                QStringLiteral("args required"));
    return arguments.toMap();
}

// Never returns, which is why callers may dereference their optionals right after the check.
[[noreturn]] void encodeFailed(const std::optional<QString>& error) {
    throw PlatformException(QStringLiteral("ENCODE_FAILED"),
                            error.value_or(QStringLiteral("unknown")));
}

qint64 requireId(const QVariantMap& args) {
    const auto id = integerArgument(args, "id");
    if (!id) encodeFailed(QStringLiteral("Missing or invalid arguments"));
    return *id;
}

// Answers no paths, rather than an error, when the value is absent or no list. One entry that is
// not a string empties the whole result: ["a.wav", 5] gives none.
QStringList audioPathsOf(const QVariantMap& args) {
    const QVariant audio = args.value(QStringLiteral("audioPaths"));
    if (audio.typeId() == QMetaType::QStringList) return audio.toStringList();
    QStringList paths;
    if (audio.typeId() != QMetaType::QVariantList) return paths;
    for (const QVariant& p : audio.toList()) {
        if (p.typeId() != QMetaType::QString) return {};
        paths << p.toString();
    }
    return paths;
}

Task<QVariant> beginEncode(VideoEncoder& encoder, QVariant arguments) {
    const QVariantMap args = mapArgs(arguments);
    const auto fps = integerArgument(args, "fps");
    const auto width = integerArgument(args, "width");
    const auto height = integerArgument(args, "height");
    if (!fps || !width || !height) encodeFailed(QStringLiteral("Missing or invalid arguments"));
    // Optional: the audio and frame count finishEncode will match.
    const auto frames = integerArgument(args, "frameCount");
    // 0 stands for no usable count: a missing, zero or negative one, or one above INT_MAX, which
    // an int could not hold.
    const int expected = frames && *frames > 0 && *frames <= INT_MAX ? int(*frames) : 0;
    MainThreadAnswer<EncodeAnswer> answer;
    encoder.beginStream(
        int(*fps), int(*width), int(*height),
        [answer](std::optional<qint64> id, std::optional<QString> error) {
            // The id travels as text in the path field: 7 becomes "7" and is parsed back to 7
            // after the await.
            answer.deliver(EncodeAnswer{
                id ? std::optional<QString>(QString::number(*id)) : std::nullopt, error});
        },
        audioPathsOf(args), expected);
    QFuture<EncodeAnswer> waiting = answer.future();
    const EncodeAnswer a = co_await waiting;
    if (!a.path) encodeFailed(a.error);
    co_return QVariant(a.path->toLongLong());
}

Task<QVariant> addFrame(VideoEncoder& encoder, QVariant arguments) {
    const QVariantMap args = mapArgs(arguments);
    const qint64 id = requireId(args);
    const QVariant frame = args.value(QStringLiteral("frame"));
    if (frame.typeId() != QMetaType::QByteArray)
        encodeFailed(QStringLiteral("Missing or invalid arguments"));
    MainThreadAnswer<EncodeAnswer> answer;
    encoder.addStreamFrame(id, frame.toByteArray(), [answer](std::optional<QString> error) {
        answer.deliver(EncodeAnswer{std::nullopt, error});
    });
    QFuture<EncodeAnswer> waiting = answer.future();
    const EncodeAnswer a = co_await waiting;
    // A queued frame has no path to report, so success is told by the missing error here, not by a
    // path as in the other handlers.
    if (a.error) encodeFailed(a.error);
    co_return QVariant();
}

Task<QVariant> finishEncode(VideoEncoder& encoder, QVariant arguments) {
    const QVariantMap args = mapArgs(arguments);
    const qint64 id = requireId(args);
    const QVariant output = args.value(QStringLiteral("outputPath"));
    if (output.typeId() != QMetaType::QString || output.toString().isEmpty()) {
        // A finish that cannot be carried out also ends the stream, so it does not stay open after
        // the caller got an error.
        encoder.cancelStream(id);
        encodeFailed(QStringLiteral("Missing or invalid arguments"));
    }
    MainThreadAnswer<EncodeAnswer> answer;
    encoder.finishStream(id, output.toString(), audioPathsOf(args),
                         [answer](std::optional<QString> path, std::optional<QString> error) {
                             answer.deliver(EncodeAnswer{path, error});
                         });
    QFuture<EncodeAnswer> waiting = answer.future();
    const EncodeAnswer a = co_await waiting;
    if (!a.path) encodeFailed(a.error);
    co_return *a.path;
}

// The call is taken by value, so it lives in the coroutine's frame and the reference m stays valid
// across the awaits.
Task<QVariant> handle(VideoEncoder& encoder, MethodCall call) {
    const QString& m = call.method;
    if (m == QLatin1String("encode")) {
        auto encoding = encode(encoder, call.arguments);
        co_return co_await std::move(encoding);
    }
    if (m == QLatin1String("beginEncode")) {
        auto starting = beginEncode(encoder, call.arguments);
        co_return co_await std::move(starting);
    }
    if (m == QLatin1String("addFrame")) {
        auto adding = addFrame(encoder, call.arguments);
        co_return co_await std::move(adding);
    }
    if (m == QLatin1String("finishEncode")) {
        auto finishing = finishEncode(encoder, call.arguments);
        co_return co_await std::move(finishing);
    }
    if (m != QLatin1String("cancel")) throw NotImplemented();
    // With an id only that stream stops; without, every encode does.
    const QVariantMap args = call.arguments.toMap();
    if (const auto id = integerArgument(args, "id")) {
        encoder.cancelStream(*id);
    } else {
        encoder.cancel();
    }
    // The answer does not wait for the completion of what was cancelled.
    co_return QVariant();
}

}  // namespace

// The handler keeps only a reference, so the encoder must outlive it and any call still suspended.
void installVideoExportChannel(VideoEncoder& encoder) {
    MethodChannel(kVideoExportChannel, MethodChannel::End::Host)
        .setMethodCallHandler(
            [&encoder](MethodCall call) { return handle(encoder, std::move(call)); });
}

}  // namespace md::host
