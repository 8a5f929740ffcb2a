/*
 * Picks the service for a path from fixed lists and builds the address to request from it. Both
 * are plain string work: nothing is sent, and the base address is not checked.
 */
#include "network/service_routing.h"

#include <QRegularExpression>
#include <QUrl>

namespace md {

ApiService serviceForPath(const QString& path) {
    static const QStringList exact = {QStringLiteral("/api/v1/account/delete"),
                                      QStringLiteral("/api/v1/user/xp"),
                                      QStringLiteral("/api/v1/leaderboard")};
    static const QStringList prefixes = {QStringLiteral("/api/v1/scores"),
                                         QStringLiteral("/api/v1/academy"),
                                         QStringLiteral("/api/v1/practice")};
    // Exact entries do not cover what lies below them: "/api/v1/leaderboard/top" falls through to
    // machineLearning. Prefixes compare characters, not path segments, so "/api/v1/scores/7" and
    // "/api/v1/scores2" both go to main.
    if (exact.contains(path)) return ApiService::main;
    for (const auto& prefix : prefixes)
        if (path.startsWith(prefix)) return ApiService::main;
    return ApiService::machineLearning;
}

namespace {

QString queryText(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

void appendPair(QString& query, const QString& key, const QVariant& value) {
    if (!query.isEmpty()) query += QLatin1Char('&');
    // Key and value are encoded separately, so a "&" or "=" inside either cannot split the pair.
    query += QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
             QString::fromLatin1(QUrl::toPercentEncoding(queryText(value)));
}

}  // namespace

QString composeRequestUrl(const QString& baseUrl, const QString& path, const QVariantMap& query) {
    QString url = baseUrl + path;
    const int schemeEnd = url.indexOf(QLatin1String(":/"));
    const int restStart = schemeEnd < 0 ? 0 : schemeEnd + 2;
    static const QRegularExpression doubled(QStringLiteral("/{2,}"));
    // The "/" right behind ":/" belongs to the scheme's "://".
    const bool authoritySlash = schemeEnd >= 0 && url.mid(restStart, 1) == QLatin1String("/");
    const int collapseFrom = authoritySlash ? restStart + 1 : restStart;
    url = url.left(collapseFrom) + url.mid(collapseFrom).replace(doubled, QStringLiteral("/"));

    QString encoded;
    for (auto it = query.cbegin(); it != query.cend(); ++it) {
        // An empty list adds no pair at all, not even its key. Pairs come out in key order, since
        // QVariantMap is sorted.
        if (it.value().typeId() == QMetaType::QVariantList || it.value().typeId() == QMetaType::QStringList) {
            for (const auto& element : it.value().toList()) appendPair(encoded, it.key(), element);
        } else {
            appendPair(encoded, it.key(), it.value());
        }
    }
    if (!encoded.isEmpty()) url += (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + encoded;
    return url;
}

}  // namespace md
