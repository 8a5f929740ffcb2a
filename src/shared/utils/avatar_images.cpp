#include "shared/utils/avatar_images.h"

#include <QUrl>

#include "core/async.h"
#include "core/log.h"
#include "shared/utils/avatar_picture.h"

namespace md {

HttpEngineOptions HttpAvatarImages::defaultOptions() {
    HttpEngineOptions options;
    options.connectTimeout = std::chrono::milliseconds(10000);
    options.receiveTimeout = std::chrono::milliseconds(10000);
    options.deadline = std::chrono::milliseconds(20000);
    options.maxBodyBytes = kMaxBytes;
    // As the other downloads the API hosts name: plain http only to this
    // machine, and only while the API hosts are themselves loopback http.
    options.urlPolicy = UrlPolicy::secureDownloads();
    return options;
}

HttpAvatarImages::HttpAvatarImages(HttpEngineOptions options, QString component,
                                   QThreadPool* decoders)
    : options_(std::move(options))
    , component_(std::move(component))
    , decoders_(decoders ? decoders : QThreadPool::globalInstance()) {}

Task<QImage> HttpAvatarImages::load(QString url) {
    const QUrl address(url, QUrl::StrictMode);
    if (!address.userInfo().isEmpty()) {
        log::write(component_, QStringLiteral("avatar address with credentials refused"));
        co_return QImage();
    }
    try {
        // A fresh engine per picture: its cookie jar starts and stays empty
        // for this one request.
        HttpEngine engine(options_);
        HttpRequest request;
        request.url = address;
        const HttpResponse response = co_await engine.send(request);
        struct Decoded {
            QImage image;
            QString why;
        };
        // Started outside the co_await: this compiler destroys a lambda made
        // inside one twice, which frees the body while the answer holds it.
        auto decoding = inBackground(decoders_, [body = response.body] {
            Decoded d;
            d.image = AvatarPicture::decode(body, &d.why);
            return d;
        });
        const Decoded decoded = co_await std::move(decoding);
        if (decoded.image.isNull())
            log::write(component_, QStringLiteral("avatar refused: ") + decoded.why);
        co_return decoded.image;
    } catch (const std::exception& e) {
        log::write(component_, QStringLiteral("avatar download failed: ") + errorText(e));
    }
    co_return QImage();
}

}  // namespace md
