#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "features/training/data/avatar_images.h"
#include "network/fake_backend_fixture.h"
#include "support/test_support.h"

namespace md {
namespace {

QByteArray png(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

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

}  // namespace
}  // namespace md
