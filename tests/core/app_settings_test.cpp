// The settings file is outside input: a FIFO, a device or a huge file must
// not stop the start, and addresses that receive secrets must be https.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include "network/app_config.h"
#include "core/app_settings.h"
#include "core/secure_address.h"
#include "support/test_support.h"

namespace md {
namespace {

// Each case puts a readable-looking path into the environment variable and expects load() to
// return with default values and one exact log line that names the path as it was given.
TEST(AppSettingsFile, UnreadableSettingsGiveDefaultsWithALogLine) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("fifo.json"));
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so a loader that simply opened the path would hang the test instead of failing an
    // expectation.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString big = dir.filePath(QStringLiteral("big.json"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The value alone is 2 << 20 = 2,097,152 bytes, twice the 1 MiB named in the expected
        // message. The JSON is well formed and uses a real key, so a loader that read the file
        // anyway would be caught by a filled goApiHost.
        f.write("{\"goApiHost\": \"" + QByteArray(2 << 20, 'a') + "\"}");
    }
    const QString zeroLink = dir.filePath(QStringLiteral("zero.json"));
    // The link is judged by what it points to, yet the message names the link itself, since that
    // is the path the user configured.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zeroLink));
    struct Case {
        QString path;
        QString line;
    };
    const Case cases[] = {
        {pipe, QStringLiteral("[Settings] settings not read: Not a regular file: ") + pipe},
        {QStringLiteral("/dev/zero"),
         QStringLiteral("[Settings] settings not read: Not a regular file: /dev/zero")},
        {zeroLink, QStringLiteral("[Settings] settings not read: Not a regular file: ") + zeroLink},
        {big, QStringLiteral("[Settings] settings not read: ") + big +
                  QStringLiteral(" is larger than 1 MiB and was not read.")},
    };
    for (const Case& c : cases) {
        // The variable has to be set before load() runs, and the capture is made anew in each
        // round so that a case is matched against its own log lines.
        test::EnvValue config("MELODRIFT_CLOUD_CONFIG", QFile::encodeName(c.path));
        test::LogCapture log;
        const AppSettings s = AppSettings::load();
        EXPECT_TRUE(s.goApiHost.isEmpty());
        EXPECT_TRUE(log.lines().contains(c.line)) << log.joined().toStdString();
    }
    // The directory exists but none.json is never created. A missing file is the normal state and
    // stays silent, unlike a file that is there and cannot be used.
    test::EnvValue config("MELODRIFT_CLOUD_CONFIG",
                    QFile::encodeName(dir.filePath(QStringLiteral("none.json"))));
    test::LogCapture log;
    AppSettings::load();
    EXPECT_TRUE(log.lines().isEmpty());  // no file is no problem
}

TEST(AppSettingsFile, ValuesOfTheWrongTypeAreLeftOutWithALogLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One good value sits among four bad ones (number, list, object, null), which shows that a
        // bad entry is dropped by itself and does not discard the rest of the file. A null is
        // reported too, not treated like an absent key.
        f.write(R"({"goApiHost": 8080, "mlApiHost": "ml.example.test", "firebase": ["k"],
                   "googleClientId": {"id": "x"}, "appleServiceId": null})");
    }
    test::EnvValue config("MELODRIFT_CLOUD_CONFIG", QFile::encodeName(path));
    test::LogCapture log;
    const AppSettings s = AppSettings::load();
    EXPECT_TRUE(s.goApiHost.isEmpty());
    EXPECT_EQ(s.mlApiHost, QStringLiteral("ml.example.test"));
    EXPECT_FALSE(s.firebase.isConfigured());
    for (const char* line :
         {"[Settings] \"goApiHost\" in the settings file is a number, not text; it is ignored",
          "[Settings] \"firebase\" in the settings file is a list, not an object; it is ignored",
          "[Settings] \"googleClientId\" in the settings file is an object, not text; it is "
          "ignored",
          "[Settings] \"appleServiceId\" in the settings file is null, not text; it is ignored"})
        EXPECT_TRUE(log.lines().contains(QString::fromUtf8(line))) << log.joined().toStdString();
    // A value of the right type must leave no trace in the log, so the warnings stay tied to the
    // keys that caused them.
    EXPECT_FALSE(log.contains(QStringLiteral("mlApiHost")));
}

TEST(AppSettingsAddresses, SecretsGoOverHttpsOrToTheLoopbackHostOnly) {
    struct Case {
        QString value;
        QString result;
        bool refused;
    };
    const Case cases[] = {
        {QStringLiteral("api.example.test"), QStringLiteral("api.example.test"), false},
        {QStringLiteral("https://api.example.test"), QStringLiteral("https://api.example.test"),
         false},
        {QStringLiteral("HTTPS://api.example.test/v"), QStringLiteral("https://api.example.test/v"),
         false},
        {QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("http://127.0.0.1:8080"), false},
        {QStringLiteral("http://localhost:9"), QStringLiteral("http://localhost:9"), false},
        {QStringLiteral("http://[::1]:9"), QStringLiteral("http://[::1]:9"), false},
        {QStringLiteral("http://api.example.test"), QString(), true},
        {QStringLiteral("http://127.0.0.1.evil.test"), QString(), true},
        {QStringLiteral("ftp://api.example.test"), QString(), true},
        {QStringLiteral(""), QStringLiteral(""), false},
    };
    for (const Case& c : cases) {
        test::LogCapture log;
        // The second argument is the setting's name as it appears in the log line. The log is
        // checked in both directions: a refusal must be written, and an accepted address must not
        // be reported as refused.
        EXPECT_EQ(secureServiceAddress(c.value, QStringLiteral("goApiHost")), c.result)
            << c.value.toStdString();
        EXPECT_EQ(log.contains(QStringLiteral("[Settings] goApiHost refused")), c.refused)
            << c.value.toStdString();
    }
}

TEST(AppSettingsAddresses, AGivenSchemeIsKeptNotPrefixed) {
    EXPECT_EQ(AppConfig::baseUrlFor(QStringLiteral("https://api.example.test"), Env::prod),
              QStringLiteral("https://api.example.test"));
    // For prod the result has no trailing slash, whether or not the setting had one.
    EXPECT_EQ(AppConfig::baseUrlFor(QStringLiteral("https://api.example.test/"), Env::prod),
              QStringLiteral("https://api.example.test"));
    EXPECT_EQ(AppConfig::baseUrlFor(QStringLiteral("http://127.0.0.1:81"), Env::dev),
              QStringLiteral("http://127.0.0.1:81/"));
}

TEST(AppSettingsAddresses, LoadRefusesPlainHttpHostsFromFileAndEnvironment) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The five entries mix refused and accepted addresses, so the test also shows that one
        // refusal leaves its neighbours in place.
        f.write(R"({"goApiHost": "http://x", "mlApiHost": "ml.example.test",
                   "identityToolkitBase": "http://id.example.test",
                   "secureTokenBase": "token.example.test",
                   "firestoreBase": "http://127.0.0.1:9"})");
    }
    test::EnvValue config("MELODRIFT_CLOUD_CONFIG", QFile::encodeName(path));
    test::LogCapture log;
    AppSettings s = AppSettings::load();
    EXPECT_EQ(s.goApiHost, QString());  // never "https://http://x"
    EXPECT_EQ(s.mlApiHost, QStringLiteral("ml.example.test"));
    EXPECT_EQ(s.identityToolkitBase, QString());
    // A base address given as a bare host gains the https scheme here, while the bare mlApiHost
    // above is kept as written.
    EXPECT_EQ(s.secureTokenBase, QStringLiteral("https://token.example.test"));
    EXPECT_EQ(s.firestoreBase, QStringLiteral("http://127.0.0.1:9"));
    EXPECT_TRUE(log.contains(QStringLiteral("[Settings] goApiHost refused (\"http://x\")")));
    EXPECT_TRUE(log.contains(QStringLiteral("[Settings] identityToolkitBase refused")));

    // The settings file is still in force and still holds the acceptable ml.example.test. The
    // environment value wins over it and is then refused, so the host ends up empty and does not
    // fall back to the file's value.
    test::EnvValue env("MELODRIFT_ML_API_HOST", "http://ml.example.test");
    EXPECT_EQ(AppSettings::load().mlApiHost, QString());
}

}  // namespace
}  // namespace md
