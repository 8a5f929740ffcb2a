/*
 * Turns a route name into the route, normalised name and arguments to show. generateRoute() drops
 * the fragment, splits off the query, decodes the path, rewrites deep links and then looks the
 * path up. routePath() is the single table of paths, and pageRouteForPath() searches it backwards
 * through allPageRoutes(), so both directions agree. parseQuery() and encodeQuery() carry the
 * parameters through in order.
 */
#include "routing/page_routes.h"

#include <QUrl>
#include <QVariantMap>

namespace md {
namespace {
const QString kDeepLinkRoot = QStringLiteral("/melodrift/scores");
const QString kDeepLinkPrefix = QStringLiteral("/melodrift/scores/");  // 18 characters

QString decodeComponent(QString text) {
    // Plus signs go first, while an escaped one is still "%2B": "a%2Bb+c" becomes "a+b c". In the
    // other order both would end up as spaces.
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(text.toUtf8());
}
QString encodeComponent(const QString& text) {
    // Unreserved characters of the form encoding stay as they are.
    QByteArray out = QUrl::toPercentEncoding(text, "-_.!~*'()");
    // A literal "+" is already "%2B" by now, so the new plus signs can only mean spaces: "a b+c"
    // gives "a+b%2Bc", which decodeComponent() reads back unchanged.
    out.replace("%20", "+");
    return QString::fromLatin1(out);
}
}  // namespace

QString routePath(PageRoutes route) {
    switch (route) {
    case PageRoutes::splash: return QStringLiteral("/");
    case PageRoutes::login: return QStringLiteral("/login");
    case PageRoutes::scanner: return QStringLiteral("/scan");
    case PageRoutes::processing: return QStringLiteral("/processing");
    case PageRoutes::scoreViewer: return QStringLiteral("/score");
    case PageRoutes::library: return QStringLiteral("/library");
    case PageRoutes::importHub: return QStringLiteral("/import");
    case PageRoutes::settings: return QStringLiteral("/settings");
    case PageRoutes::audioImport: return QStringLiteral("/audio-import");
    case PageRoutes::discover: return QStringLiteral("/discover");
    case PageRoutes::pianoMode: return QStringLiteral("/piano-mode");
    case PageRoutes::onboarding: return QStringLiteral("/onboarding");
    case PageRoutes::training: return QStringLiteral("/training");
    case PageRoutes::practice: return QStringLiteral("/practice");
    case PageRoutes::academy: return QStringLiteral("/academy");
    }
    return QStringLiteral("/");
}

QList<PageRoutes> allPageRoutes() {
    QList<PageRoutes> all;
    // Relies on the enumerators running from zero without gaps and on academy being the last; one
    // added after it would never be found by pageRouteForPath().
    for (int i = 0; i <= static_cast<int>(PageRoutes::academy); ++i) all.append(static_cast<PageRoutes>(i));
    return all;
}

std::optional<PageRoutes> pageRouteForPath(const QString& path) {
    // The match is exact, including case and slashes: "/library/" finds nothing.
    for (PageRoutes r : allPageRoutes())
        if (routePath(r) == path) return r;
    return std::nullopt;
}

bool isShellRoute(PageRoutes route) {
    switch (route) {
    case PageRoutes::splash:
    case PageRoutes::login:
    case PageRoutes::onboarding:
    case PageRoutes::training: return false;
    // A new enumerator lands in the shell unless it is listed above.
    default: return true;
    }
}

QueryParams parseQuery(const QString& query) {
    QueryParams out;
    for (const QString& part : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Only the first "=" separates: "a=b=c" gives key "a" and value "b=c". A part without one,
        // such as "flag", is a key with an empty value.
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        const QString key = decodeComponent(eq < 0 ? part : part.left(eq));
        const QString value = eq < 0 ? QString() : decodeComponent(part.mid(eq + 1));
        // Keys are compared after decoding, so "a%62=1&ab=2" leaves one pair, "ab" with "2".
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == key; });
        if (it != out.end())
            it->second = value;  // a repeated key keeps its first place, the last value
        else
            out.append({key, value});
    }
    return out;
}

QString encodeQuery(const QueryParams& params) {
    QStringList parts;
    for (const auto& [k, v] : params) parts.append(encodeComponent(k) + QLatin1Char('=') + encodeComponent(v));
    return parts.join(QLatin1Char('&'));
}

GeneratedRoute generateRoute(const RouteSettings& incoming) {
    const QString name = incoming.name.value_or(QStringLiteral("/"));
    QString path = name;
    QString query;
    // The fragment is cut before the "?" is sought, so a "?" inside it does not start a query:
    // "/score#a?b" has none.
    const qsizetype hash = path.indexOf(QLatin1Char('#'));
    if (hash >= 0) path.truncate(hash);
    const qsizetype q = path.indexOf(QLatin1Char('?'));
    if (q >= 0) {
        query = path.mid(q + 1);
        path.truncate(q);
    }
    // Decoded only after the split, so an escaped "%3F" or "%23" stays part of the path. The query
    // is left encoded for parseQuery(), which must see the real "&" and "=" first.
    path = QUrl::fromPercentEncoding(path.toUtf8());
    QueryParams params = parseQuery(query);

    if (path == kDeepLinkRoot || path == kDeepLinkPrefix) {
        path = routePath(PageRoutes::library);
    } else if (path.startsWith(kDeepLinkPrefix)) {
        // Only the first segment counts: "/melodrift/scores/moon/2" gives "moon", while
        // "/melodrift/scores//2" gives an empty slug and so the library.
        const QString slug = path.mid(kDeepLinkPrefix.size()).section(QLatin1Char('/'), 0, 0);
        if (slug.isEmpty()) {
            path = routePath(PageRoutes::library);
        } else {
            path = routePath(PageRoutes::scoreViewer);
            auto it = std::find_if(params.begin(), params.end(),
                                   [](const auto& p) { return p.first == QLatin1String("slug"); });
            // The slug in the path wins over one in the query; the other parameters are kept.
            if (it != params.end())
                it->second = slug;
            else
                params.append({QStringLiteral("slug"), slug});
        }
    }

    GeneratedRoute out;
    const auto found = pageRouteForPath(path);
    out.route = found.value_or(PageRoutes::splash);
    // An unknown path keeps its own name (and query) under the splash.
    if (params.isEmpty()) {
        // Pushed arguments survive only when there are no query parameters; otherwise the map
        // built from the query replaces them.
        out.settings.name = path;
        out.settings.arguments = incoming.arguments;
    } else {
        out.settings.name = path + QLatin1Char('?') + encodeQuery(params);
        QVariantMap map;
        for (const auto& [k, v] : params) map.insert(k, v);
        out.settings.arguments = map;
        out.settings.argumentsFromQuery = true;
    }
    out.shell = isShellRoute(out.route);
    // The argument must be a plain string, so a login name with query parameters, whose arguments
    // are a map, never turns this mode on.
    out.loginLinkMode = out.route == PageRoutes::login &&
                        out.settings.arguments.typeId() == QMetaType::QString &&
                        out.settings.arguments.toString() == QLatin1String("link");
    return out;
}

}  // namespace md
