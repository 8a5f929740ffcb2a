// Pure rules of link import: the outside services' domain names in one
// table, which service a link belongs to (by its parsed host, never by a
// substring), the video site's canonical addresses, and the size and
// duration texts of the progress lines.
#pragma once
#include <QString>
#include <chrono>
#include <optional>

namespace md {

struct LinkDomains {
    QString videoMain;        // the video site's main domain
    QString videoShort;       // its short-link domain
    QString videoWatchPage;   // canonical watch page (query "v")
    QString videoImageHost;   // stills
    QString musicService;     // the music service's domain
    QString musicPlayerHost;  // its web-player host (oEmbed)
    QString instagram;
    QString instagramShort;
    QString tiktok;
};
const LinkDomains& linkDomains();

// True when the lower-cased host is `domain` or a subdomain of it.
bool hostIsWithin(const QString& host, const QString& domain);

QString canonicalWatchUrl(const QString& videoId);
QString thumbnailUrlFor(const QString& videoId);

// Shorts, short links, watch, embed and "v" addresses with an 11-character
// identifier become the canonical watch address; anything else comes back
// trimmed and unchanged.
QString normalizeYouTubeUrl(const QString& text);
// "instagram", "tiktok" or nothing, by host.
std::optional<QString> platformForLink(const QString& address);
// A music-service track link that may be fetched: https and a host within
// the service's domain.
bool isMusicServiceLink(const QString& address);
// True when the host lies within the video site's domains.
bool isVideoSiteLink(const QString& address);
// "Instagram", "TikTok", "YouTube"; another text unchanged.
QString platformLabel(const QString& platform);

// "0 B", "512 B", "1.5 KB", "2048.0 GB".
QString formatBytes(qint64 bytes);
// "" when absent, "3:07", "1:02:09".
QString formatDuration(std::optional<std::chrono::seconds> duration);

}  // namespace md
