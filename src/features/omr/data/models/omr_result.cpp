/*
 * Translates recognition results and provider names from and to their wire form, and hashes
 * results for Qt containers. Parsing is strict about member types but lenient about the provider's
 * name: unknown text falls back instead of failing.
 */
#include "features/omr/data/models/omr_result.h"

#include "core/errors.h"

namespace md {
namespace {
// Indexed by the enum's numeric value, so the order must match OmrProvider, and the loop bound of
// 6 below must follow the table's length.
const char* const kProviderNames[] = {"audiveris", "gemini", "oemer", "ommr4all", "rodan", "cache"};
}

QString toWireString(OmrProvider provider) {
    return QString::fromLatin1(kProviderNames[static_cast<int>(provider)]);
}

OmrProvider omrProviderFromString(const QString& text) {
    for (int i = 0; i < 6; ++i)
        if (text == QLatin1String(kProviderNames[i])) return static_cast<OmrProvider>(i);
    return OmrProvider::audiveris;
}

OmrResult OmrResult::fromJson(const QJsonObject& json) {
    const auto xml = json.value(QLatin1String("musicXml"));
    const auto provider = json.value(QLatin1String("provider"));
    const auto ms = json.value(QLatin1String("processingMs"));
    if (!xml.isString()) throw StateError(QStringLiteral("type error: \"musicXml\" is not text"));
    if (!provider.isString())
        throw StateError(QStringLiteral("type error: \"provider\" is not text"));
    // JSON numbers arrive as doubles: 1200.0 survives the round trip through qint64, while 12.5
    // becomes 12 and throws. A missing member is not a double and throws too.
    if (!ms.isDouble() || ms.toDouble() != double(qint64(ms.toDouble())))
        throw StateError(QStringLiteral("type error: \"processingMs\" is not an integer"));
    OmrResult r;
    r.musicXml = xml.toString();
    r.provider = omrProviderFromString(provider.toString());
    r.processingMs = qint64(ms.toDouble());
    return r;
}

// The has_value flags tell an absent text from a present but empty one, which operator== also
// treats as different.
size_t qHash(const OmrResult& r, size_t seed) {
    return qHashMulti(seed, r.musicXml, int(r.provider), r.processingMs, r.hash.value_or(QString()),
                      r.hash.has_value(), r.id.value_or(QString()), r.id.has_value());
}

}  // namespace md
