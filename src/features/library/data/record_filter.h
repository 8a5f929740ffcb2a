// Which own records the library shows for a search text and a category chip.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace md {

// The category chips, in their order.
const QStringList& libraryCategories();

// `all` is the whole record list, newest first ("Recent" counts positions in it).
// A long text is searched on a worker (ScoreMetadata::textHolds): its record
// matches once that lands, and ScoreMetadata::searchRead() changes then.
bool recordMatches(const QVariantMap& record, const QString& searchQuery,
                   const QString& category, const QList<QVariantMap>& all);

}  // namespace md
