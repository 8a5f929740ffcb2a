/*
 * Serves the "trim" method call: it checks the arguments, starts the trim through MainHostWindow
 * and suspends until the completion callback reports. Success returns the output path; bad
 * arguments and a failed trim become PlatformExceptions with different codes.
 */
#include "audio_trim_channel.h"

#include <QFuture>
#include <QPromise>
#include <memory>
#include <optional>

#include "main_host_window.h"

namespace md::host {
namespace {

// Accepts integer types only. A double or a numeric string is refused although QVariant could
// convert it, and a missing key gives an invalid variant that ends in the default branch.
std::optional<qint64> integerArgument(const QVariantMap& args, const QString& key) {
    const QVariant v = args.value(key);
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
            return v.toLongLong();
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            // A larger unsigned value would turn negative in the conversion.
            if (v.toULongLong() > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
            return v.toLongLong();
        default:
            return std::nullopt;
    }
}

std::optional<QString> textArgument(const QVariantMap& args, const QString& key) {
    const QVariant v = args.value(key);
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString();
}

}  // namespace

Task<QVariant> handleAudioTrimCall(MethodCall call) {
    if (call.method != QLatin1String("trim")) throw NotImplemented();
    const int type = call.arguments.typeId();
    if (type != QMetaType::QVariantMap && type != QMetaType::QVariantHash)
        throw PlatformException(QStringLiteral("INVALID_ARGUMENTS"), kTrimInvalidArguments);
    const QVariantMap args = call.arguments.toMap();
    const auto input = textArgument(args, QStringLiteral("inputPath"));
    const auto output = textArgument(args, QStringLiteral("outputPath"));
    const auto startMs = integerArgument(args, QStringLiteral("startMs"));
    const auto endMs = integerArgument(args, QStringLiteral("endMs"));
    if (!input || !output || !startMs || !endMs)
        throw PlatformException(QStringLiteral("INVALID_ARGUMENTS"), kTrimInvalidArguments);

    // Shared ownership keeps the promise alive for the callback; a QPromise itself cannot be
    // copied.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QFuture<std::optional<QString>> finished = promise->future();
    MainHostWindow::trimAudio(*input, *output, *startMs, *endMs,
                              [promise](std::optional<QString> error) {
                                  // The result must be added before finish, since later ones are
                                  // ignored.
                                  promise->addResult(std::move(error));
                                  promise->finish();
                              });
    const std::optional<QString> error = co_await finished;
    // Only an absent value means success; even an empty message is a failure.
    if (error) throw PlatformException(QStringLiteral("TRIM_FAILED"), *error);
    co_return *output;
}

}  // namespace md::host
