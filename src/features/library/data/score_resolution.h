// The "/score" route may name its score by id, "scoreId" or catalogue slug;
// the shell calls loadScoreIfNecessary with the route's arguments and the
// current score is set from the records or the catalogue cache.
#pragma once
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/async.h"

namespace md {

struct WantedScore {
    QString id;
    std::optional<QString> slug;
    bool operator==(const WantedScore&) const = default;
};

class ScoreResolution {
public:
    // The wanted id from a map ("id", else "scoreId"; "slug" gives
    // "catalog:"+slug when neither) or a plain text; nothing otherwise.
    static std::optional<WantedScore> wantedFromArguments(const QVariant& arguments);
    // Starts the resolution (not awaited); the shell calls it once its own
    // build work is done.
    static void loadScoreIfNecessary(const QVariant& routeArguments, QPointer<QWidget> shell);
    static Task<> resolve(WantedScore wanted, QPointer<QWidget> shell);

    // The catalogue service step (detail, hosting, download, cache), filled
    // by the catalogue feature: given the slug and the wanted id it sets the
    // current score itself.
    using CatalogResolver = std::function<Task<>(QString slug, QString wantedId, QPointer<QWidget> shell)>;
    static void setCatalogResolver(CatalogResolver resolver);
};

}  // namespace md
