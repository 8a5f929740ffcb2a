// Player pictures of the league board. The addresses come from the server's
// member list, so downloads are https only (as the other downloads it names:
// loopback http only for API hosts on this machine), carry no cookies or credentials,
// stop at a size cap and time out; the bytes are decoded off the window's
// thread, as PNG, JPEG or WebP only.
#pragma once
#include <QImage>
#include <QString>
#include <QThreadPool>
#include <memory>

#include "core/async.h"
#include "network/http_engine.h"

namespace md {

class AvatarImages {
public:
    virtual ~AvatarImages() = default;
    // The picture, or a null image when it cannot be had (never throws).
    virtual Task<QImage> load(QString url) = 0;
};

class HttpAvatarImages final : public AvatarImages {
public:
    static constexpr qint64 kMaxBytes = 2 * 1024 * 1024;
    static HttpEngineOptions defaultOptions();
    // component: the log lines' prefix; decoders: where pictures are
    // decoded (the global pool when null).
    explicit HttpAvatarImages(HttpEngineOptions options = defaultOptions(),
                              QString component = QStringLiteral("Leaderboard"),
                              QThreadPool* decoders = nullptr);
    Task<QImage> load(QString url) override;

private:
    HttpEngineOptions options_;
    QString component_;
    QThreadPool* decoders_;
};

}  // namespace md
