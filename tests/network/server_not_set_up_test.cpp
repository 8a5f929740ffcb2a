// A fresh installation names no server: requests must fail at once with the
// remedy, before anything leaves the machine or a credential is touched.
#include <gtest/gtest.h>

#include "core/app_settings.h"
#include "network/app_config.h"
#include "network/dio_network_client.h"
#include "network/fake_backend_fixture.h"
#include "network/fake_credentials_fixture.h"
#include "network/server_not_set_up.h"
#include "support/test_support.h"

namespace md {
namespace {

using test::FakeBackend;
using test::FakeReply;

// Counts how often an id is asked for, so a test can prove that the client gave up before it
// reached for one.
class CountingClientId final : public ClientIdSource {
public:
    int calls = 0;
    QString clientId() override {
        ++calls;
        return QStringLiteral("client-1");
    }
};

TEST(ServerNotSetUp, ARequestToAServiceWithoutHostIsNeverSent) {
    FakeBackend other;
    other.on("GET", "/health", FakeReply::text("ok"));
    other.on("GET", "/api/v1/scores/search", FakeReply::json(QJsonObject{}));
    other.on("POST", "/api/v1/jobs", FakeReply::json(QJsonObject{}));
    struct Case {
        const char* method;
        QString path;
        bool mainHostSet;  // only the other service has a host
    };
    // Each row leaves the service its path belongs to without a host and points the other one at
    // the fake. With mainHostSet false the first address is empty and the second is the fake's;
    // the /health and /api/v1/jobs rows swap the two. A request sent to the wrong service would
    // therefore reach the fake and be recorded.
    const Case cases[] = {
        {"GET", QStringLiteral("/api/v1/scores/search"), false},
        {"GET", QStringLiteral("/api/v1/practice/sections"), false},
        {"GET", QStringLiteral("/health"), true},
        {"POST", QStringLiteral("/api/v1/jobs"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        auto ids = std::make_shared<CountingClientId>();
        auto tokens = std::make_shared<test::FakeIdTokens>();
        tokens->token = QStringLiteral("token");
        NetworkClientDeps deps;
        const QString set = other.baseUrl();
        // The main service's address comes first, the machine-learning one second. Both lambdas
        // keep a reference to the row, which lives in the array and so outlasts the client.
        deps.addresses = {[&c, set] { return c.mainHostSet ? set : QString(); },
                          [&c, set] { return c.mainHostSet ? QString() : set; }};
        deps.clientIds = ids;
        deps.idTokens = tokens;
        DioNetworkClient client(deps);
        test::LogCapture logs;
        // Stays false when nothing is thrown, so a request that completes normally fails the check
        // after the catch too.
        bool typed = false;
        try {
            if (QByteArray(c.method) == "GET")
                test::run(client.get(c.path));
            else
                test::run(client.post(c.path, QJsonObject{{"a", 1}}));
        } catch (const NetworkException& e) {
            typed = isServerNotSetUp(e);
            EXPECT_EQ(e.message(),
                      "This needs the Melodrift server, which is not set up on this computer. "
                      "Your library and the scores you import work without it.");
            EXPECT_FALSE(e.statusCode());
        }
        EXPECT_TRUE(typed);
        // The failure has to come before either credential source is consulted.
        EXPECT_EQ(ids->calls, 0);
        EXPECT_EQ(tokens->calls, 0);
        EXPECT_FALSE(logs.joined().contains(QLatin1String("[HTTP] -->")));
    }
    // Checked once after the loop, because all four rows share this backend.
    EXPECT_TRUE(other.requests().isEmpty());
}

TEST(ServerNotSetUp, NoHostGivesNoBaseAddressAndIsSaidOnceAtStart) {
    // In every environment a host of blanks counts the same as an empty one.
    for (Env env : {Env::prod, Env::staging, Env::dev}) {
        EXPECT_EQ(AppConfig::baseUrlFor(QString(), env), QString());
        EXPECT_EQ(AppConfig::baseUrlFor(QStringLiteral("  "), env), QString());
    }
    // The settings are shared by the whole process, so they are put back at the end. The checks in
    // between are EXPECTs, which do not leave the test when they fail.
    const AppSettings saved = AppSettings::current();
    AppSettings none;
    AppSettings::overrideForTesting(none);
    EXPECT_FALSE(AppConfig::isServerSetUp());
    EXPECT_EQ(AppConfig::goApiBaseUrl(), QString());
    EXPECT_EQ(AppConfig::mlApiBaseUrl(), QString());
    {
        // The capture lives only in this block, so the one further down starts without this
        // message.
        test::LogCapture logs;
        AppConfig::reportServerSetUp();
        EXPECT_TRUE(logs.lines().contains(
            "[Config] no server is set up (goApiHost, mlApiHost missing): server features are off"))
            << logs.joined().toStdString();
    }
    AppSettings both;
    both.goApiHost = QStringLiteral("https://go.example.test");
    both.mlApiHost = QStringLiteral("https://ml.example.test");
    AppSettings::overrideForTesting(both);
    EXPECT_TRUE(AppConfig::isServerSetUp());
    {
        test::LogCapture logs;
        AppConfig::reportServerSetUp();
        EXPECT_TRUE(logs.lines().isEmpty());
    }
    AppSettings::overrideForTesting(saved);
}

}  // namespace
}  // namespace md
