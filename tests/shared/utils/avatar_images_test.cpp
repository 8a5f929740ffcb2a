#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QSemaphore>

#include "core/app_settings.h"
#include "shared/utils/avatar_images.h"
#include "shared/utils/avatar_picture.h"
#include "network/fake_backend_fixture.h"
#include "support/test_support.h"

namespace md {
namespace {

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray picture(QSize size, const char* format) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return encoded(image, format);
}

QByteArray png(QSize size) {
    return picture(size, "PNG");
}

QByteArray gzipped(const QByteArray& data) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

const QByteArray kSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'>"
    "<rect width='40' height='40' fill='red'/></svg>";

HttpEngineOptions loopbackOptions() {
    HttpEngineOptions options = HttpAvatarImages::defaultOptions();
    options.urlPolicy =
        UrlPolicy{true, true};  // https, or http to this machine for the fake server
    return options;
}

TEST(AvatarImages, LoadsAPictureWithoutCookiesOrCredentials) {
    test::FakeBackend server;
    auto reply = test::FakeReply::raw(png(QSize(8, 8)), 200, "image/png");
    reply.extraHeaders.append({QByteArray("Set-Cookie"), QByteArray("session=abc")});
    server.on("GET", QStringLiteral("/a.png"), reply);
    HttpAvatarImages images(loopbackOptions());
    EXPECT_EQ(test::run(images.load(server.url(QStringLiteral("/a.png")))).size(), QSize(8, 8));
    EXPECT_FALSE(test::run(images.load(server.url(QStringLiteral("/a.png")))).isNull());
    ASSERT_EQ(server.requests().size(), 2);
    for (const auto& r : server.requests()) {
        EXPECT_FALSE(r.header("Cookie").has_value());
        EXPECT_FALSE(r.header("Authorization").has_value());
    }
}

TEST(AvatarImages, RefusalsAndFailuresGiveNoPicture) {
    test::FakeBackend server;
    server.on(
        "GET", QStringLiteral("/big.png"),
        test::FakeReply::raw(QByteArray(HttpAvatarImages::kMaxBytes + 1, 'x'), 200, "image/png"));
    server.on("GET", QStringLiteral("/text"), test::FakeReply::text("not an image"));
    server.on("GET", QStringLiteral("/missing.png"), test::FakeReply::empty(404));
    HttpAvatarImages loopback(loopbackOptions());
    HttpAvatarImages standard;  // https only
    test::LogCapture logs;
    const struct {
        const char* label;
        AvatarImages* images;
        QString url;
    } cases[] = {
        {"plain http", &standard, server.url(QStringLiteral("/missing.png"))},
        {"credentials in the address", &loopback,
         QStringLiteral("http://user:secret@127.0.0.1:%1/missing.png").arg(server.port())},
        {"over the size cap", &loopback, server.url(QStringLiteral("/big.png"))},
        {"not an image", &loopback, server.url(QStringLiteral("/text"))},
        {"missing", &loopback, server.url(QStringLiteral("/missing.png"))},
        {"not an address", &loopback, QStringLiteral("::nothing")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(test::run(c.images->load(c.url)).isNull());
    }
    EXPECT_EQ(server.count(QStringLiteral("/missing.png")),
              1);  // neither refused address was fetched
    EXPECT_FALSE(logs.joined().contains(QStringLiteral("secret")));
}

// Pictures come over plain http only as the program's other downloads do:
// from this machine, while the API hosts are loopback http addresses too.
TEST(AvatarImages, PlainHttpOnlyFromThisMachineWhileTheApiHostsAreHere) {
    test::FakeBackend server;
    server.on("GET", QStringLiteral("/a.png"),
              test::FakeReply::raw(png(QSize(8, 8)), 200, "image/png"));
    const AppSettings before = AppSettings::current();
    AppSettings settings;
    const struct {
        const char* label;
        QString apiHost;
        bool loads;
    } cases[] = {
        {"no API host", QString(), false},
        {"https API host", QStringLiteral("https://api.example"), false},
        {"http API host elsewhere", QStringLiteral("http://api.example"), false},
        {"loopback http API host", QStringLiteral("http://127.0.0.1:%1").arg(server.port()), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        settings.goApiHost = settings.mlApiHost = c.apiHost;
        AppSettings::overrideForTesting(settings);
        HttpAvatarImages images;
        EXPECT_EQ(!test::run(images.load(server.url(QStringLiteral("/a.png")))).isNull(), c.loads);
        EXPECT_FALSE(HttpAvatarImages::defaultOptions().urlPolicy.allows(
            QUrl(QStringLiteral("http://cdn.example/a.png"))));
    }
    AppSettings::overrideForTesting(before);
    EXPECT_EQ(server.count(QStringLiteral("/a.png")), 1);
}

TEST(AvatarPicture, DecodesOnlyRasterFormatsOfBoundedSize) {
    const auto blank = [](int w, int h) {
        QImage image(w, h, QImage::Format_Mono);  // a small file, however large the picture
        image.fill(0);
        return image;
    };
    const QImage mono = blank(5000, 5000);
    const QImage wide = blank(3000, 4);
    const struct {
        const char* label;
        QByteArray bytes;
        QSize size;  // invalid: refused
    } cases[] = {
        {"PNG", png(QSize(40, 30)), QSize(40, 30)},
        {"JPEG", picture(QSize(64, 48), "JPEG"), QSize(64, 48)},
        {"WebP", picture(QSize(20, 24), "WEBP"), QSize(20, 24)},
        {"largest side allowed", encoded(blank(2048, 2), "PNG"), QSize(2048, 2)},
        {"SVG", kSvg, {}},
        {"compressed SVG", gzipped(kSvg), {}},
        {"SVG drawing a device in",
         "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
         "width='40' height='40'><image xlink:href='/dev/ptmx' width='40' height='40'/></svg>",
         {}},
        {"SVG drawing a local file in",
         "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
         "width='40' height='40'><image xlink:href='file:///etc/hostname' width='40' "
         "height='40'/></svg>",
         {}},
        {"PNG signature before an SVG", QByteArray("\x89PNG\r\n\x1a\n") + kSvg, {}},
        {"BMP", picture(QSize(8, 8), "BMP"), {}},
        {"5000 by 5000 PNG", encoded(mono, "PNG"), {}},
        {"3000 pixels wide PNG", encoded(wide, "PNG"), {}},
        {"empty", QByteArray(), {}},
    };
    const int limit = QImageReader::allocationLimit();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QString why;
        const QImage image = AvatarPicture::decode(c.bytes, &why);
        EXPECT_EQ(image.isNull() ? QSize() : image.size(), c.size) << why.toStdString();
        EXPECT_EQ(why.isEmpty(), !image.isNull());
    }
    // Other pictures of the process keep their limit.
    EXPECT_EQ(QImageReader::allocationLimit(), limit);
    // The refused pictures are ones an unrestricted reader decodes.
    EXPECT_FALSE(QImage::fromData(kSvg).isNull());
    EXPECT_FALSE(QImage::fromData(gzipped(kSvg)).isNull());
    EXPECT_FALSE(QImage::fromData(encoded(mono, "PNG")).isNull());
}

QCoro::Task<> loadInto(HttpAvatarImages* images, QString url, std::optional<QImage>* out) {
    *out = co_await images->load(url);
}

// Several pictures in flight at once, as on a league board: each answer's
// bytes outlive its decode (they were once freed early, which corrupted the
// heap as soon as two loads overlapped).
TEST(AvatarImages, PicturesLoadingSideBySideAllArrive) {
    test::FakeBackend server;
    server.on("GET", QStringLiteral("/big.png"),
              test::FakeReply::raw(png(QSize(1200, 900)), 200, "image/png"));
    HttpAvatarImages images(loopbackOptions());
    for (int round = 0; round < 4; ++round) {
        constexpr int kLoads = 8;
        std::vector<std::optional<QImage>> got(kLoads);
        std::vector<QCoro::Task<>> loading;
        for (int i = 0; i < kLoads; ++i)
            loading.push_back(loadInto(&images, server.url(QStringLiteral("/big.png")), &got[i]));
        ASSERT_TRUE(test::waitUntil([&] {
            return std::all_of(got.begin(), got.end(), [](const auto& g) { return g.has_value(); });
        }));
        for (const auto& g : got) EXPECT_EQ(g->size(), QSize(1200, 900));
    }
}

// While the decoding workers are all busy, a downloaded picture waits for
// one: it is never decoded on the window's thread.
TEST(AvatarImages, PicturesAreDecodedOffTheWindowsThread) {
    test::FakeBackend server;
    server.on("GET", QStringLiteral("/a.png"),
              test::FakeReply::raw(png(QSize(8, 8)), 200, "image/png"));
    server.on("GET", QStringLiteral("/a.svgz"),
              test::FakeReply::raw(gzipped(kSvg), 200, "image/svg+xml"));
    QThreadPool decoders;
    decoders.setMaxThreadCount(1);
    QSemaphore hold;
    QSemaphore started;
    decoders.start([&] {
        started.release();
        hold.acquire();
    });
    started.acquire();
    HttpAvatarImages images(loopbackOptions(), QStringLiteral("Leaderboard"), &decoders);
    std::optional<QImage> got;
    auto loading = loadInto(&images, server.url(QStringLiteral("/a.png")), &got);
    ASSERT_TRUE(test::waitUntil([&] { return server.count(QStringLiteral("/a.png")) == 1; }));
    EXPECT_FALSE(test::waitUntil([&] { return got.has_value(); }, 300));
    hold.release();
    ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); }));
    EXPECT_EQ(got->size(), QSize(8, 8));

    test::LogCapture logs;
    EXPECT_TRUE(test::run(images.load(server.url(QStringLiteral("/a.svgz")))).isNull());
    EXPECT_TRUE(
        logs.contains(QStringLiteral("[Leaderboard] avatar refused: not a PNG, JPEG or WebP")))
        << logs.joined().toStdString();
}

}  // namespace
}  // namespace md
