// The account's photo in the shell's footer and the settings header, loaded
// from a fake server on this machine through the avatar download path.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QPainter>

#include "app/shell_feeds.h"
#include "features/auth/auth_service.h"
#include "features/settings/account_header.h"
#include "features/settings/settings_logic.h"
#include "features/settings/settings_screen.h"
#include "shared/utils/avatar_images.h"
#include "network/fake_backend_fixture.h"
#include "shell/account_footer.h"
#include "shell/shell_hooks.h"
#include "support/fake_auth.h"
#include "support/test_support.h"

namespace md {
namespace {

const QColor kLeft(200, 30, 40);
const QColor kRight(30, 60, 200);

// Twice as wide as high, red on the left and blue on the right: covering a
// circle cuts its outer quarters off, so both colours meet in the middle.
QByteArray photoPng() {
    QImage image(64, 32, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 32, 32, kLeft);
    p.fillRect(32, 0, 32, 32, kRight);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool near(const QColor& a, const QColor& b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

void savePicture(QWidget& widget, const QString& name) {
    const QString dir = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    widget.grab().scaled(widget.size() * 4).save(QDir(dir).filePath(name));
}

// The footer on a dark sidebar, as the shell shows it.
class DarkBox : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor(0x0E, 0x1A, 0x2C));
    }
};

class AccountPhotoTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.on("GET", QStringLiteral("/me.png"),
                  test::FakeReply::raw(photoPng(), 200, "image/png"));
        server.on("GET", QStringLiteral("/gone.png"), test::FakeReply::empty(404));
        backend = test::installFakeAuth(withPhoto(QStringLiteral("/me.png")));
        HttpEngineOptions options = HttpAvatarImages::defaultOptions();
        options.urlPolicy = UrlPolicy{true, true};  // https, or http to this machine
        auto images = std::make_shared<HttpAvatarImages>(options, QStringLiteral("Auth"));
        photos = makeAccountPhotoSource(images);
        shellHooks().currentUser = makeCurrentUserSource(AuthService::instance());
        shellHooks().accountPhotos = photos;
        settingsHooks().loadPhoto = [p = photos](QString url) { return p->load(std::move(url)); };
    }
    void TearDown() override {
        shellHooks().currentUser = nullptr;
        shellHooks().accountPhotos = nullptr;
        settingsHooks() = {};
        AuthService::instance().resetForTesting();
    }
    AuthUser withPhoto(const QString& path) {
        AuthUser user = test::signedInUser();
        user.photoUrl = path.isEmpty() ? QString() : server.url(path);
        return user;
    }

    test::FakeBackend server;
    std::shared_ptr<test::FakeAuthBackend> backend;
    std::shared_ptr<AccountPhotoSource> photos;
};

TEST_F(AccountPhotoTest, FooterShowsThePhotoRoundWithAWhiteRingAndFollowsSignOut) {
    DarkBox sidebar;
    sidebar.resize(220, 52);
    auto* footer = new AccountFooter(true, &sidebar);
    footer->setGeometry(0, 0, 220, 52);
    sidebar.show();
    ASSERT_TRUE(test::waitUntil([&] { return footer->hasPhoto(); }));
    EXPECT_EQ(footer->name(), QStringLiteral("Ada"));
    savePicture(sidebar, QStringLiteral("account_footer_photo.png"));

    // The 32 px disc at (10, 10): photo inside, a white ring at its edge, the
    // sidebar beyond the circle.
    const QImage shot = sidebar.grab().toImage();
    EXPECT_TRUE(near(shot.pixelColor(26 - 6, 26), kLeft))
        << shot.pixelColor(20, 26).name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(26 + 6, 26), kRight))
        << shot.pixelColor(32, 26).name().toStdString();
    EXPECT_GT(shot.pixelColor(26, 10).lightness(), 200);  // the ring at the top
    EXPECT_TRUE(near(shot.pixelColor(11, 11), QColor(0x0E, 0x1A, 0x2C), 20));  // cut round

    // Signing out shows the guest at once, without a new footer.
    backend->user = AuthUser{QStringLiteral("anon"), true, {}, {}};
    Q_EMIT backend->authStateChanged();
    EXPECT_EQ(footer->name(), QStringLiteral("Guest"));
    EXPECT_FALSE(footer->hasPhoto());
    // Signing in again brings the photo back, from memory this time.
    backend->user = withPhoto(QStringLiteral("/me.png"));
    Q_EMIT backend->authStateChanged();
    EXPECT_EQ(footer->name(), QStringLiteral("Ada"));
    EXPECT_TRUE(footer->hasPhoto());
    EXPECT_EQ(server.count(QStringLiteral("/me.png")), 1);
}

TEST_F(AccountPhotoTest, FooterKeepsTheGradientDiscWithoutAPhoto) {
    for (const char* path : {"/gone.png", ""}) {
        SCOPED_TRACE(path);
        backend->user = withPhoto(QString::fromLatin1(path));
        AccountFooter footer(false);
        footer.resize(52, 52);
        footer.show();
        if (*path)
            ASSERT_TRUE(
                test::waitUntil([&] { return server.count(QStringLiteral("/gone.png")) > 0; }));
        test::waitUntil([] { return false; }, 50);
        EXPECT_FALSE(footer.hasPhoto());
        const QColor middle = footer.grab().toImage().pixelColor(26, 26);
        EXPECT_FALSE(near(middle, kLeft) || near(middle, kRight));
        EXPECT_GT(middle.green(), middle.red());  // between lilac and teal
    }
}

TEST_F(AccountPhotoTest, SettingsHeaderShowsThePhotoInASandBorderOrTheIcon) {
    SettingsScreen screen;
    screen.resize(600, 500);
    screen.show();
    AccountHeader* header = screen.accountHeader();
    ASSERT_TRUE(test::waitUntil([&] { return header->avatar() == AccountHeader::Avatar::photo; }));
    savePicture(*header, QStringLiteral("settings_account_photo.png"));
    const QImage shot = header->grab().toImage();
    // The 22 px circle at (0, 4).
    EXPECT_TRUE(near(shot.pixelColor(11 - 4, 15), kLeft));
    EXPECT_TRUE(near(shot.pixelColor(11 + 4, 15), kRight));
    EXPECT_TRUE(
        near(shot.pixelColor(11, 4), QColor(0xDD, 0xD3, 0xBA), 45));  // the border at the top

    const struct {
        const char* path;
        AccountHeader::Avatar avatar;
    } cases[] = {{"/gone.png", AccountHeader::Avatar::failed}, {"", AccountHeader::Avatar::icon}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        backend->user = withPhoto(QString::fromLatin1(c.path));
        screen.rebuild();
        ASSERT_TRUE(test::waitUntil([&] { return header->avatar() == c.avatar; }));
        const QImage icon = header->grab().toImage();
        EXPECT_FALSE(near(icon.pixelColor(11 - 4, 15), kLeft));
    }
    backend->user.reset();
    screen.rebuild();
    EXPECT_EQ(header->avatar(), AccountHeader::Avatar::icon);
}

}  // namespace
}  // namespace md
