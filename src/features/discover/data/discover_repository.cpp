/*
 * Fetches catalogue records through a shared REST client. Each request method builds a path and
 * parameters, awaits the JSON body and hands it to the matching record parser. A body that is not
 * an object gives an empty page or no value, while parser errors reach the awaiter as exceptions.
 */
#include "features/discover/data/discover_repository.h"

#include <QUrl>

namespace md {

DiscoverRepository::DiscoverRepository(std::shared_ptr<RestClient> client)
    : client_(std::move(client)) {}

// Percent-encoding keeps the slug within one path segment, so "a/b" becomes "a%2Fb". It leaves
// dots unchanged, which is why "." and ".." are refused: they would be read as steps in the path.
QString DiscoverRepository::songPath(const QString& slug) {
    if (slug.isEmpty() || slug == QLatin1String(".") || slug == QLatin1String(".."))
        throw InvalidSlugError(QStringLiteral("This catalogue song has no valid name."));
    return QStringLiteral("/api/v1/scores/") + QString::fromLatin1(QUrl::toPercentEncoding(slug));
}

Task<CatalogSearchPage> DiscoverRepository::searchPage(QString query, std::optional<QString> level,
                                                       int page) {
    // The page size of 20 matches the fallback that CatalogSearchPage::fromResponse() uses when
    // the answer names none.
    QVariantMap params{{QStringLiteral("page"), page}, {QStringLiteral("pageSize"), 20}};
    if (!query.isEmpty()) params.insert(QStringLiteral("q"), query);
    if (level && !level->isEmpty()) params.insert(QStringLiteral("level"), *level);
    // The local copy lives in the coroutine frame and keeps the client alive even if the
    // repository is destroyed during the wait.
    std::shared_ptr<RestClient> client = client_;
    Task<QJsonValue> request = client->get(QStringLiteral("/api/v1/scores/search"), params);
    const QJsonValue body = co_await std::move(request);
    co_return CatalogSearchPage::fromResponse(body);
}

Task<std::optional<CatalogSongDetail>> DiscoverRepository::detail(QString slug) {
    const QString path = songPath(slug);
    std::shared_ptr<RestClient> client = client_;
    Task<QJsonValue> request = client->get(path);
    const QJsonValue body = co_await std::move(request);
    if (!body.isObject()) co_return std::nullopt;
    co_return CatalogSongDetail::fromJson(body);
}

Task<std::optional<CatalogScoreVersion>> DiscoverRepository::hostScore(QString slug) {
    const QString path = songPath(slug) + QStringLiteral("/host");
    std::shared_ptr<RestClient> client = client_;
    Task<QJsonValue> request = client->post(path);
    const QJsonValue body = co_await std::move(request);
    if (!body.isObject()) co_return std::nullopt;
    co_return CatalogScoreVersion::fromJson(body);
}

Task<PracticeSectionPage> DiscoverRepository::practiceSection(std::optional<QString> cursor) {
    QVariantMap params{{QStringLiteral("size"), 5}};
    // An empty cursor is treated like none, and the request then goes out without one.
    if (cursor && !cursor->isEmpty()) params.insert(QStringLiteral("cursor"), *cursor);
    std::shared_ptr<RestClient> client = client_;
    Task<QJsonValue> request = client->get(QStringLiteral("/api/v1/practice/sections"), params);
    const QJsonValue body = co_await std::move(request);
    co_return PracticeSectionPage::fromResponse(body);
}

}  // namespace md
