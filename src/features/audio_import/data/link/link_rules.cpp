/*
 * Sorts links by service, rewrites video addresses to one form and formats sizes and durations.
 * The functions keep no state and take their domain names from the table in linkDomains(). The
 * checks for a service parse the address, lower-case its host and compare it through hostIsWithin;
 * normalizeYouTubeUrl also looks at the path and query to find the identifier.
 */
#include "features/audio_import/data/link/link_rules.h"

#include <QUrl>
#include <QUrlQuery>

namespace md {
namespace {

constexpr int kVideoIdLength = 11;

// Gives an empty host for invalid text and for an address without a scheme, which QUrl reads as a
// plain path. hostIsWithin refuses an empty host, so such a link belongs to no service.
QString hostOf(const QString& address) {
    const QUrl url(address.trimmed());
    if (!url.isValid()) return {};
    return url.host().toLower();
}

}  // namespace

const LinkDomains& linkDomains() {
    // Filled by position: the order must follow the fields of LinkDomains, as the compiler cannot
    // notice two swapped strings.
    static const LinkDomains domains{
        QStringLiteral("youtube.com"),
        QStringLiteral("youtu.be"),
        QStringLiteral("https://www.youtube.com/watch"),
        QStringLiteral("i.ytimg.com"),
        QStringLiteral("spotify.com"),
        QStringLiteral("open.spotify.com"),
        QStringLiteral("instagram.com"),
        QStringLiteral("instagr.am"),
        QStringLiteral("tiktok.com"),
    };
    return domains;
}

bool hostIsWithin(const QString& host, const QString& domain) {
    if (host.isEmpty()) return false;
    // The dot in front matters: "vm." before the domain passes, while "my" glued to the domain is
    // another domain and fails.
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

QString canonicalWatchUrl(const QString& videoId) {
    QUrl url(linkDomains().videoWatchPage);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("v"), videoId);
    // Setting the query on the parsed page leaves the escaping of the identifier to QUrl.
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

QString thumbnailUrlFor(const QString& videoId) {
    return QStringLiteral("https://") + linkDomains().videoImageHost + QStringLiteral("/vi/") +
           QString::fromLatin1(QUrl::toPercentEncoding(videoId)) + QStringLiteral("/mqdefault.jpg");
}

QString normalizeYouTubeUrl(const QString& text) {
    const QString trimmed = text.trimmed();
    // Strict parsing refuses text that tolerant mode would repair, such as an address with a space
    // in it; that text goes back trimmed.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid()) return trimmed;
    const QString host = url.host().toLower();
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const LinkDomains& d = linkDomains();
    const bool main = !host.isEmpty() && host.contains(d.videoMain);
    // Tests for a path of the form word/identifier. "/shorts/abcdefghijk" splits into "shorts" and
    // 11 characters and matches; later segments are ignored.
    auto second = [&](const char* first) {
        return segments.size() >= 2 && segments[0] == QLatin1String(first) &&
               segments[1].size() == kVideoIdLength;
    };
    if (main && second("shorts")) return canonicalWatchUrl(segments[1]);
    if (host == d.videoShort && !segments.isEmpty() && segments[0].size() == kVideoIdLength)
        return canonicalWatchUrl(segments[0]);
    if (main && segments.contains(QStringLiteral("watch"))) {
        const QUrlQuery query(url);
        if (query.hasQueryItem(QStringLiteral("v"))) {
            const QString v = query.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
            // A "v" of another length does not end the search: the remaining forms are still
            // tried, and then the trimmed text is returned. A match is rebuilt from the identifier
            // alone, which drops extras such as a start time or a playlist.
            if (v.size() == kVideoIdLength) return canonicalWatchUrl(v);
        }
    }
    if (main && second("embed")) return canonicalWatchUrl(segments[1]);
    if (main && second("v")) return canonicalWatchUrl(segments[1]);
    return trimmed;
}

std::optional<QString> platformForLink(const QString& address) {
    const QString host = hostOf(address);
    const LinkDomains& d = linkDomains();
    if (hostIsWithin(host, d.instagram) || hostIsWithin(host, d.instagramShort))
        return QStringLiteral("instagram");
    if (hostIsWithin(host, d.tiktok)) return QStringLiteral("tiktok");
    return std::nullopt;
}

bool isMusicServiceLink(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    // The scheme is needed besides the host, so the address is parsed here and not through hostOf.
    // QUrl lower-cases the scheme, so "HTTPS" passes too.
    return url.isValid() && url.scheme() == QLatin1String("https") &&
           hostIsWithin(url.host().toLower(), linkDomains().musicService);
}

bool isVideoSiteLink(const QString& address) {
    const QString host = hostOf(address);
    return hostIsWithin(host, linkDomains().videoMain) ||
           hostIsWithin(host, linkDomains().videoShort);
}

QString platformLabel(const QString& platform) {
    if (platform == QLatin1String("instagram")) return QStringLiteral("Instagram");
    if (platform == QLatin1String("tiktok")) return QStringLiteral("TikTok");
    if (platform == QLatin1String("youtube")) return QStringLiteral("YouTube");
    return platform;
}

QString formatBytes(qint64 bytes) {
    if (bytes < 1) return QStringLiteral("0 B");
    static const char* const kUnits[] = {"B", "KB", "MB", "GB"};
    double value = double(bytes);
    int divisions = 0;
    // Three divisions at most, since kUnits ends at GB. 1536 is divided once to 1.5 and takes
    // "KB"; counts below 1024 are not divided and print without a decimal.
    while (value >= 1024 && divisions < 3) {
        value /= 1024;
        ++divisions;
    }
    const QString number = divisions == 0 ? QString::number(bytes) : QString::number(value, 'f', 1);
    return number + QLatin1Char(' ') + QLatin1String(kUnits[divisions]);
}

QString formatDuration(std::optional<std::chrono::seconds> duration) {
    if (!duration) return {};
    const qint64 total = duration->count();
    const qint64 hours = total / 3600;
    // For 3729 seconds: 1 hour, 62 % 60 = 2 minutes and 9 seconds, giving "1:02:09". Minutes are
    // padded only when hours stand before them.
    const qint64 minutes = (total / 60) % 60;
    const QString seconds = QStringLiteral("%1").arg(total % 60, 2, 10, QLatin1Char('0'));
    if (hours == 0) return QString::number(minutes) + QLatin1Char(':') + seconds;
    return QString::number(hours) + QLatin1Char(':') +
           QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0')) + QLatin1Char(':') + seconds;
}

}  // namespace md
