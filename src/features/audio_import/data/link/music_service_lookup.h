// The music service's two public lookups for a track link: its oEmbed
// title and the artist named in the track page's title. A link whose title
// cannot be read fails with TrackNotFoundError (searching for a stand-in
// title would offer unrelated videos); a missing artist is only left out.
#pragma once
#include <QString>
#include <memory>
#include <optional>

#include "core/async.h"
#include "core/errors.h"
#include "network/http_engine.h"

namespace md {

class TrackNotFoundError : public AppError {
public:
    TrackNotFoundError();
};

struct TrackInfo {
    QString title;
    std::optional<QString> artist;
};

class MusicServiceLookup {
public:
    virtual ~MusicServiceLookup() = default;
    virtual Task<TrackInfo> trackInfo(QString link) = 0;
};

// Over the plain HTTP engine (no headers of ours). `oembedBase` is the
// web-player host's address ("https://" + host by default).
class HttpMusicServiceLookup final : public MusicServiceLookup {
public:
    explicit HttpMusicServiceLookup(QString oembedBase = {},
                                    UrlPolicy policy = UrlPolicy::secureOnly());
    Task<TrackInfo> trackInfo(QString link) override;

    // The artist from a track page's "<title>… by X | …</title>".
    static std::optional<QString> artistFromPage(const QString& html);

private:
    QString oembedBase_;
    UrlPolicy policy_;
};

}  // namespace md
