#include "video_export/video_export_channel.h"

#include <QCoreApplication>
#include <QPromise>
#include <memory>

#include "core/method_channel.h"
#include "host_channels.h"
#include "video_export/video_export_encoder.h"

namespace md::host {
namespace {

struct EncodeAnswer {
    std::optional<QString> path;
    std::optional<QString> error;
};

Task<QVariant> encode(VideoExportEncoder& encoder, QVariant arguments) {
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

Task<QVariant> handle(VideoExportEncoder& encoder, MethodCall call) {
    if (call.method == QLatin1String("encode")) {
        auto encoding = encode(encoder, call.arguments);
        co_return co_await std::move(encoding);
    }
    if (call.method != QLatin1String("cancel")) throw NotImplemented();
    encoder.cancel();
    co_return QVariant();
}

}  // namespace

void installVideoExportChannel(VideoExportEncoder& encoder) {
    MethodChannel(kVideoExportChannel, MethodChannel::End::Host)
        .setMethodCallHandler(
            [&encoder](MethodCall call) { return handle(encoder, std::move(call)); });
}

}  // namespace md::host
