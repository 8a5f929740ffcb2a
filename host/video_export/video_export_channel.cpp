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

}  // namespace

void installVideoExportChannel(VideoExportEncoder& encoder) {
    MethodChannel(kVideoExportChannel, MethodChannel::End::Host)
        .setMethodCallHandler([&encoder](MethodCall call) -> Task<QVariant> {
            if (call.method == QLatin1String("encode")) return encode(encoder, call.arguments);
            if (call.method == QLatin1String("cancel")) {
                encoder.cancel();
                return [](QVariant) -> Task<QVariant> { co_return QVariant(); }({});
            }
            return [](QVariant) -> Task<QVariant> {
                throw NotImplemented();
                co_return QVariant();
            }({});
        });
}

}  // namespace md::host
