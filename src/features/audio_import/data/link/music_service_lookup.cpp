/*
 * Looks up a track by two requests made one after the other over the same engine. The first reads
 * the title from the oEmbed JSON, the second reads the artist from the title of the track page.
 * Without a title the lookup ends before the second request; a failure of the second is logged and
 * the title is returned alone.
 */
#include "features/audio_import/data/link/music_service_lookup.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

#include "core/log.h"
#include "features/audio_import/data/link/link_rules.h"

namespace md {

TrackNotFoundError::TrackNotFoundError()
    : AppError(QStringLiteral("The track of this Spotify link could not be found. Check that the "
                              "link opens the track, or import the audio file instead.")) {}

HttpMusicServiceLookup::HttpMusicServiceLookup(QString oembedBase, UrlPolicy policy)
    : oembedBase_(oembedBase.isEmpty() ? QStringLiteral("https://") + linkDomains().musicPlayerHost
                                       : std::move(oembedBase))
    , policy_(policy) {}

// Works in two steps: the first pattern cuts out what stands before "| Spotify" in the page title,
// the second takes what follows the word "by". "Blue - song by Some Band | Spotify" gives "Some
// Band". A page without either part gives nothing.
std::optional<QString> HttpMusicServiceLookup::artistFromPage(const QString& html) {
    static const QRegularExpression title(
        QStringLiteral("<title>(.*?)\\s*\\|\\s*Spotify</title>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression by(QStringLiteral("\\bby\\s+(.+)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto t = title.match(html);
    if (!t.hasMatch()) return std::nullopt;
    const auto b = by.match(t.captured(1));
    if (!b.hasMatch()) return std::nullopt;
    const QString artist = b.captured(1).trimmed();
    if (artist.isEmpty()) return std::nullopt;
    return artist;
}

Task<TrackInfo> HttpMusicServiceLookup::trackInfo(QString link) {
    HttpEngineOptions options;  // connect 30 s, receive 60 s
    options.urlPolicy = policy_;
    // 4 << 20 is 4194304 bytes, and it holds for both answers because they share the engine.
    options.maxBodyBytes = 4LL << 20;
    options.deadline = std::chrono::seconds(30);
    HttpEngine plain(options);
    TrackInfo info;
    try {
        QUrl url(oembedBase_ + QStringLiteral("/oembed"));
        QUrlQuery query;
        // The link is encoded first so that an "&" or "=" of its own stays inside this one value.
        query.addQueryItem(QStringLiteral("url"),
                           QString::fromLatin1(QUrl::toPercentEncoding(link)));
        url.setQuery(query);
        HttpRequest request;
        request.url = url;
        auto sending = plain.send(request);
        const HttpResponse response = co_await std::move(sending);
        const QJsonDocument doc = QJsonDocument::fromJson(response.body);
        // A body that is not a JSON object gives an empty object here, so the title stays empty
        // and the check below reports it.
        const QJsonValue title = doc.object().value(QLatin1String("title"));
        if (title.isString() && !title.toString().isEmpty()) info.title = title.toString();
    } catch (const std::exception& e) {
        log::writeRaw(QStringLiteral("[AudioImport] Spotify oEmbed failed: ") + errorText(e));
    }
    // Stands outside the try block, whose handler would otherwise swallow it. An empty title is
    // the one sign of failure for all cases above.
    if (info.title.isEmpty()) throw TrackNotFoundError();
    try {
        HttpRequest request;
        request.url = QUrl(link, QUrl::StrictMode);
        auto sending = plain.send(request);
        const HttpResponse response = co_await std::move(sending);
        info.artist = artistFromPage(QString::fromUtf8(response.body));
    } catch (const std::exception& e) {
        log::writeRaw(QStringLiteral("[AudioImport] Spotify page scrape failed: ") + errorText(e));
    }
    co_return info;
}

}  // namespace md
