// What link import needs of the video site: search, a video's details, its
// audio-only streams and a chunked download of one of them. Each client
// serves one operation and is closed at its end.
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/async.h"
#include "core/errors.h"

namespace md {

class VideoSiteError : public AppError {
public:
    using AppError::AppError;
};

struct VideoSearchHit {
    QString videoId;
    QString title;
    QString author;
    std::optional<std::chrono::seconds> duration;
    bool isLive = false;
};

struct VideoDetails {
    QString videoId;
    QString title;
};

struct AudioStreamInfo {
    QString id;         // the client's handle of the stream
    QString container;  // "mp4", "webm", ...
    qint64 bitrate = 0;
    qint64 sizeBytes = 0;  // below 1: unknown
};

struct AudioStreamHandlers {
    std::function<void(const QByteArray& chunk)> onChunk;
    std::function<void()> onDone;
    std::function<void(const QString& error)> onError;
};

// Destroying it ends the download; no handler runs after that.
class AudioStreamDownload {
public:
    virtual ~AudioStreamDownload() = default;
};

class VideoSiteClient {
public:
    virtual ~VideoSiteClient() = default;
    virtual Task<QList<VideoSearchHit>> search(QString query) = 0;
    virtual Task<VideoDetails> video(QString address) = 0;
    // Audio-only streams, asking the site through these player clients in order.
    virtual Task<QList<AudioStreamInfo>> audioStreams(QString videoId,
                                                      QStringList playerClients) = 0;
    virtual std::unique_ptr<AudioStreamDownload> download(const AudioStreamInfo& stream,
                                                          AudioStreamHandlers handlers) = 0;
    virtual void close() = 0;
};

using VideoSiteClientFactory = std::function<std::unique_ptr<VideoSiteClient>()>;

// The player clients asked for a stream manifest.
inline const QStringList kVideoPlayerClients{QStringLiteral("ANDROID_VR"),
                                             QStringLiteral("TVHTML5")};

}  // namespace md
