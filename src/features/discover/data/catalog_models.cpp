/*
 * Parses the catalogue server's JSON into value records. Small readers each fetch one key and tell
 * an absent or null value, which gives an empty result or a default, from one of the wrong type,
 * which throws; truncated() is the lenient one. The record builders use these readers, and the
 * page builders add a cap on songs and, for searches, a page count. A throw in a nested record
 * abandons the whole page or detail.
 */
#include "features/discover/data/catalog_models.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "core/whole_number.h"

namespace md {
namespace {

[[noreturn]] void wrongType(const char* key, const char* expected) {
    throw CatalogTypeError(QStringLiteral("Unexpected catalogue data: \"%1\" is not %2.")
                               .arg(QLatin1String(key), QLatin1String(expected)));
}

bool absent(const QJsonValue& v) {
    return v.isUndefined() || v.isNull();
}

QJsonObject objectOf(const QJsonValue& json, const char* what) {
    if (!json.isObject()) wrongType(what, "an object");
    return json.toObject();
}

std::optional<QString> optText(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (absent(v)) return std::nullopt;
    if (!v.isString()) wrongType(key, "a text");
    return v.toString();
}

QString text(const QJsonObject& o, const char* key, const QString& fallback = {}) {
    return optText(o, key).value_or(fallback);
}

std::optional<double> optNumber(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (absent(v)) return std::nullopt;
    if (!v.isDouble()) wrongType(key, "a number");
    return v.toDouble();
}

std::optional<int> optInteger(const QJsonObject& o, const char* key) {
    const std::optional<double> d = optNumber(o, key);
    if (!d) return std::nullopt;
    // JSON numbers arrive as doubles, so 12.0 is accepted as 12 while 12.5 is refused.
    if (*d != std::trunc(*d)) wrongType(key, "an integer");
    return truncatedToInt(*d);
}

bool flag(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (absent(v)) return false;
    if (!v.isBool()) wrongType(key, "a boolean");
    return v.toBool();
}

// A whole number read by dropping the fraction.
std::optional<int> truncated(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    // Unlike in optNumber(), a value of another type counts as absent, so the text "20" leaves the
    // caller its default instead of throwing.
    if (!v.isDouble()) return std::nullopt;
    return truncatedToInt(v.toDouble());
}

// Songs beyond the cap are not parsed at all, so a malformed one there cannot fail the page.
QList<CatalogSong> songList(const QJsonValue& v, int cap) {
    const QJsonArray all = v.toArray();
    const qsizetype taken = std::min<qsizetype>(all.size(), cap);
    if (taken < all.size())
        log::write(QStringLiteral("Discover"),
                   QStringLiteral("a page of %1 songs; the first %2 are taken")
                       .arg(all.size())
                       .arg(taken));
    QList<CatalogSong> out;
    out.reserve(taken);
    for (qsizetype i = 0; i < taken; ++i) out.append(CatalogSong::fromJson(all.at(i)));
    return out;
}

}  // namespace

CatalogSong CatalogSong::fromJson(const QJsonValue& json) {
    const QJsonObject o = objectOf(json, "song");
    CatalogSong s;
    s.slug = text(o, "slug");
    s.title = text(o, "title");
    s.artist = text(o, "artist");
    s.composer = optText(o, "composer");
    s.aggregateDifficulty = text(o, "aggregateDifficulty", QStringLiteral("intermediate"));
    s.hasHostedScore = flag(o, "hasHostedScore");
    s.key = optText(o, "key");
    s.tempoBpm = optNumber(o, "tempoBpm");
    s.measures = optInteger(o, "measures");
    s.timeSignature = optText(o, "timeSignature");
    s.directDownloadUrl = optText(o, "directDownloadUrl");
    // Read only for its type check: a text here fails the song, while a number is dropped.
    optNumber(o, "difficultySort");
    return s;
}

// The artist wins over the composer; with neither, the result is empty.
QString CatalogSong::subtitle() const {
    if (!artist.isEmpty()) return artist;
    return composer.value_or(QString());
}

// True only while no hosted score exists and there is a non-empty address to host from.
bool CatalogSong::canHostOnDemand() const {
    return !hasHostedScore && directDownloadUrl && !directDownloadUrl->isEmpty();
}

CatalogScoreVersion CatalogScoreVersion::fromJson(const QJsonValue& json) {
    const QJsonObject o = objectOf(json, "version");
    // These values are not kept; reading them makes a wrong type fail the version.
    for (const char* key : {"id", "songSlug", "source", "license", "difficultyLevel"})
        optText(o, key);
    optNumber(o, "difficultyScore");
    CatalogScoreVersion v;
    const QJsonValue downloads = o.value(QStringLiteral("downloads"));
    if (absent(downloads)) return v;
    if (!downloads.isObject()) wrongType("downloads", "an object");
    const QJsonObject map = downloads.toObject();
    // Scalar values are turned into text instead of being refused, so 7 becomes "7". Only a nested
    // list or object throws.
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QJsonValue value = it.value();
        QString valueText;
        if (value.isString()) {
            valueText = value.toString();
        } else if (value.isDouble()) {
            valueText = QString::number(value.toDouble());
        } else if (value.isBool()) {
            valueText = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        } else if (value.isNull()) {
            // Inside this map a null is kept as the text "null", not treated as absent as it is
            // elsewhere.
            valueText = QStringLiteral("null");
        } else {
            wrongType("downloads", "a map of texts");
        }
        v.downloads.insert(it.key(), valueText);
    }
    return v;
}

// Presence alone decides between the formats, so the result can be an empty text, which
// firstMusicXmlUrl() filters out.
std::optional<QString> CatalogScoreVersion::musicXmlUrl() const {
    for (const char* format : {"musicxml", "xml", "mxl"}) {
        const auto it = downloads.constFind(QLatin1String(format));
        if (it != downloads.constEnd()) return *it;
    }
    return std::nullopt;
}

CatalogSongDetail CatalogSongDetail::fromJson(const QJsonValue& json) {
    const QJsonObject o = objectOf(json, "detail");
    // Catches a missing key only. A null song passes this test and is then refused by
    // CatalogSong::fromJson() as not being an object.
    if (!o.contains(QStringLiteral("song"))) wrongType("song", "present");
    CatalogSongDetail d;
    d.song = CatalogSong::fromJson(o.value(QStringLiteral("song")));
    const QJsonValue versions = o.value(QStringLiteral("versions"));
    if (absent(versions)) return d;
    if (!versions.isArray()) wrongType("versions", "a list");
    for (const QJsonValue& v : versions.toArray())
        d.versions.append(CatalogScoreVersion::fromJson(v));
    return d;
}

std::optional<QString> CatalogSongDetail::firstMusicXmlUrl() const {
    for (const CatalogScoreVersion& v : versions) {
        const auto url = v.musicXmlUrl();
        if (url && !url->isEmpty()) return url;
    }
    return std::nullopt;
}

CatalogSearchPage CatalogSearchPage::fromResponse(const QJsonValue& body) {
    CatalogSearchPage page;
    if (!body.isObject()) return page;
    const QJsonObject o = body.toObject();
    const QJsonValue songs = o.value(QStringLiteral("songs"));
    // Songs that are not a list count as none here, whereas PracticeSectionPage::fromResponse()
    // throws for them.
    if (songs.isArray()) page.songs = songList(songs, kMaxSongsPerPage);
    const QJsonValue pageValue = o.value(QStringLiteral("page"));
    // The page number is checked but not stored. A null is refused too, since only a missing key
    // is let through.
    if (!pageValue.isUndefined() && !pageValue.isDouble()) wrongType("page", "a number");
    // Without a total, the number of songs kept after the cap stands in for it.
    const int total = truncated(o, "total").value_or(int(page.songs.size()));
    const int pageSize = truncated(o, "pageSize").value_or(20);
    int totalPages = 1;
    if (const auto given = truncated(o, "totalPages")) {
        // A page count given by the server takes precedence over one worked out from the total.
        totalPages = *given;
    } else if (pageSize >= 1) {
        // Rounds up: 41 songs at 20 a page give (41 + 19) / 20 = 3. The sum is made in 64 bits so
        // that a large total cannot overflow, and the branch condition rules out a division by
        // zero.
        totalPages = int((qint64(total) + pageSize - 1) / pageSize);
    }
    // An empty result still has one page, so the count is at least 1 even for a zero or negative
    // value from the server.
    page.totalPages = std::max(1, totalPages);
    return page;
}

PracticeSectionPage PracticeSectionPage::fromResponse(const QJsonValue& body) {
    if (!body.isObject()) return empty();
    const QJsonObject o = body.toObject();
    PracticeSectionPage page;
    const QJsonValue songs = o.value(QStringLiteral("songs"));
    if (!absent(songs)) {
        if (!songs.isArray()) wrongType("songs", "a list");
        page.songs = songList(songs, kMaxCourseSongsPerPage);
    }
    page.nextCursor = optText(o, "nextCursor");
    return page;
}

// One shared instance, built on first use and valid until the program ends, so callers may keep
// the reference.
const PracticeSectionPage& PracticeSectionPage::empty() {
    static const PracticeSectionPage page;
    return page;
}

// An empty optional means "keep the present value", so it cannot express removal of the level.
// That is what clearLevel is for, and it wins when a new level is passed as well.
DiscoverQuery DiscoverQuery::copyWith(std::optional<QString> newQuery,
                                      std::optional<QString> newLevel, bool clearLevel) const {
    DiscoverQuery q = *this;
    if (newQuery) q.query = *newQuery;
    if (clearLevel) {
        q.level.reset();
    } else if (newLevel) {
        q.level = newLevel;
    }
    return q;
}

}  // namespace md
