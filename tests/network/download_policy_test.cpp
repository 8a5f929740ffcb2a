/*
 * Checks which download addresses UrlPolicy allows for a given set of API hosts. The first test
 * passes the hosts in directly and covers the rule case by case; the second goes through the
 * process-wide AppSettings and checks that the policy follows them.
 */
#include <gtest/gtest.h>

#include "core/app_settings.h"
#include "network/url_policy.h"

namespace md {
namespace {

// Plain http downloads only when the program was pointed at a server on this
// machine over http, and only towards this machine.
TEST(UrlPolicy, DownloadsTakeLoopbackHttpOnlyWhenTheApiHostsAreLoopbackHttp) {
    struct Case {
        QStringList configured;
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {{"https://api.example"}, "https://cdn.example/s.xml", true},
        {{"https://api.example"}, "http://127.0.0.1:9000/s.xml", false},
        {{"https://api.example"}, "http://cdn.example/s.xml", false},
        {{"api.example"}, "http://127.0.0.1/s.xml", false},  // a bare host means https
        {{}, "http://127.0.0.1/s.xml", false},
        {{"", ""}, "http://localhost/s.xml", false},
        {{"http://127.0.0.1:8123"}, "http://127.0.0.1:8123/files/s.xml", true},
        {{"http://127.0.0.1:8123"}, "http://localhost:9/s.xml", true},
        {{"http://[::1]:8123"}, "http://[::1]:8123/s.xml", true},
        {{"http://localhost:8123"}, "https://cdn.example/s.xml", true},
        {{"http://127.0.0.1:8123"}, "http://cdn.example/s.xml", false},
        {{"http://127.0.0.1:8123"}, "http://127.0.0.1.evil.example/s.xml", false},
        {{"http://127.0.0.1:8123"}, "ftp://127.0.0.1/s.xml", false},
        {{"http://127.0.0.1:8123"}, "file:///etc/passwd", false},
        {{"http://127.0.0.1:8123", ""}, "http://127.0.0.1/s.xml", true},  // one host unset
        {{"http://127.0.0.1:8123", "https://ml.example"}, "http://127.0.0.1/s.xml", false},
        {{"http://api.example"}, "http://127.0.0.1/s.xml", false},
        {{"https://127.0.0.1:8123"}, "http://127.0.0.1/s.xml", false},  // https keeps https
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            UrlPolicy::secureDownloadsFor(c.configured).allows(QUrl(QString::fromLatin1(c.url))),
            c.allowed)
            << c.configured.join(',').toStdString() << " -> " << c.url;
}

TEST(UrlPolicy, DownloadsFollowTheProcessSettings) {
    // The settings are shared by the whole process, so they are saved here and put back at the
    // end. The checks between use EXPECT, which carries on after a failure and so still reaches
    // the restoring line.
    const AppSettings before = AppSettings::current();
    const QUrl local(QStringLiteral("http://127.0.0.1:8123/files/s.xml"));
    AppSettings settings;
    settings.goApiHost = QStringLiteral("https://api.example");
    AppSettings::overrideForTesting(settings);
    EXPECT_FALSE(UrlPolicy::secureDownloads().allows(local));
    settings.goApiHost = QStringLiteral("http://127.0.0.1:8123");
    // Both hosts are set, because a single https host would keep plain http switched off.
    settings.mlApiHost = QStringLiteral("http://127.0.0.1:8123");
    AppSettings::overrideForTesting(settings);
    EXPECT_TRUE(UrlPolicy::secureDownloads().allows(local));
    EXPECT_FALSE(
        UrlPolicy::secureDownloads().allows(QUrl(QStringLiteral("http://cdn.example/s.xml"))));
    AppSettings::overrideForTesting(before);
}

}  // namespace
}  // namespace md
