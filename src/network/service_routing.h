// Which of the two REST services serves a path, and how the request address
// is composed from a base address, the path and the query.
#pragma once
#include <QString>
#include <QVariantMap>

namespace md {

enum class ApiService { main, machineLearning };

// Exact, case-sensitive on the path as the caller passes it.
ApiService serviceForPath(const QString& path);

// Base + path with every "//" after the scheme collapsed to "/", then the
// URL-encoded query after "?" (or "&" when the address already has one).
// A list value repeats its key once per element.
QString composeRequestUrl(const QString& baseUrl, const QString& path, const QVariantMap& query = {});

}  // namespace md
