// The catalogue calls of the main API. Slugs come from deep links and server
// data while the client carries the user's token, so a slug travels as one
// percent-encoded path segment and "", "." and ".." are refused before any
// request. REST failures pass unchanged as NetworkException.
#pragma once
#include <QString>
#include <memory>
#include <optional>

#include "core/async.h"
#include "features/discover/data/catalog_models.h"
#include "network/rest_client.h"

namespace md {

class InvalidSlugError : public AppError {
public:
    using AppError::AppError;
};

class DiscoverRepository {
public:
    explicit DiscoverRepository(std::shared_ptr<RestClient> client);

    Task<CatalogSearchPage> searchPage(QString query, std::optional<QString> level, int page);
    // None when the body is not a JSON object.
    Task<std::optional<CatalogSongDetail>> detail(QString slug);
    Task<std::optional<CatalogScoreVersion>> hostScore(QString slug);
    Task<PracticeSectionPage> practiceSection(std::optional<QString> cursor);

    // "/api/v1/scores/" + the slug as one encoded segment; throws InvalidSlugError.
    static QString songPath(const QString& slug);

private:
    std::shared_ptr<RestClient> client_;
};

}  // namespace md
