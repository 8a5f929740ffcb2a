/*
 * Turns the loosely typed argument map of an encode call into an EncodeRequest, or into nothing at
 * the first required entry that fails its check, and builds the frame files' names. Values are
 * checked as 64-bit integers and narrowed to int only afterwards.
 */
#include "video_export/encode_request.h"

#include <limits>

namespace md::host {
namespace {

// Accepts only a real string: a number is not converted, and a missing key gives an invalid
// variant, which fails the same test.
std::optional<QString> text(const QVariantMap& args, const char* key) {
    const QVariant v = args.value(QLatin1String(key));
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString();
}

// The upper bound is what lets the casts to int in readEncodeRequest() keep the value.
bool inRange(qint64 v, qint64 lo) {
    return v >= lo && v <= std::numeric_limits<int>::max();
}

}  // namespace

// No conversion from other types: a double such as 30.0, a bool or the text "30" gives nothing.
std::optional<qint64> integerArgument(const QVariantMap& args, const char* key) {
    const QVariant v = args.value(QLatin1String(key));
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return v.toLongLong();
        default:
            return std::nullopt;
    }
}

std::optional<EncodeRequest> readEncodeRequest(const QVariantMap& args) {
    EncodeRequest r;
    const auto framesDir = text(args, "framesDir");
    if (!framesDir) return std::nullopt;
    const auto outputPath = text(args, "outputPath");
    if (!outputPath) return std::nullopt;
    const auto fps = integerArgument(args, "fps");
    if (!fps || !inRange(*fps, 1)) return std::nullopt;
    const auto width = integerArgument(args, "width");
    if (!width || !inRange(*width, 1)) return std::nullopt;
    const auto height = integerArgument(args, "height");
    if (!height || !inRange(*height, 1)) return std::nullopt;
    const auto frameCount = integerArgument(args, "frameCount");
    // Zero frames pass here, unlike a zero size or rate.
    if (!frameCount || !inRange(*frameCount, 0)) return std::nullopt;
    if (framesDir->isEmpty() || outputPath->isEmpty()) return std::nullopt;
    r.framesDir = *framesDir;
    r.outputPath = *outputPath;
    r.fps = int(*fps);
    r.width = int(*width);
    r.height = int(*height);
    r.frameCount = int(*frameCount);
    // Optional, so it cannot fail the request. A mixed list is ignored as a whole: one entry that
    // is not text leaves audioPaths empty.
    const QVariant audio = args.value(QStringLiteral("audioPaths"));
    if (audio.typeId() == QMetaType::QStringList) {
        r.audioPaths = audio.toStringList();
    } else if (audio.typeId() == QMetaType::QVariantList) {
        QStringList paths;
        bool allText = true;
        for (const QVariant& p : audio.toList()) {
            if (p.typeId() != QMetaType::QString) {
                allText = false;
                break;
            }
            paths << p.toString();
        }
        if (allText) r.audioPaths = paths;
    }
    return r;
}

// Six digits are a minimum: 42 gives "frame_000042.rgba", while 1234567 keeps its seven.
QString frameFilePath(const QString& dir, qint64 index) {
    return dir + QStringLiteral("/frame_") +
           QStringLiteral("%1").arg(index, 6, 10, QLatin1Char('0')) + QStringLiteral(".rgba");
}

}  // namespace md::host
