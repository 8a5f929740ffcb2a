/*
 * Checks two AppConfig mappings: from a stored preference to an environment, and from a host and
 * environment to a base URL.
 */
#include <gtest/gtest.h>

#include "network/app_config.h"

namespace md {
namespace {

// A missing value or one of another type, such as 42, falls back to prod.
TEST(AppConfig, EnvironmentFromPreference) {
    struct Case {
        QVariant pref;
        Env env;
    };
    const Case cases[] = {
        {QVariant(), Env::prod},
        {QStringLiteral("prod"), Env::prod},
        {QStringLiteral("production"), Env::prod},
        {QVariant(42), Env::prod},
        {QStringLiteral("staging"), Env::staging},
        {QStringLiteral("dev"), Env::dev},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppConfig::envFromPreference(c.pref), c.env) << c.pref.toString().toStdString();
    }
}

// Code that joins paths must cope with both forms: appending "/health" to the staging address
// gives a double slash.
TEST(AppConfig, OnlyProdHasNoTrailingSlash) {
    const QString host = QStringLiteral("api.example.test");
    EXPECT_EQ(AppConfig::baseUrlFor(host, Env::prod), QStringLiteral("https://api.example.test"));
    EXPECT_EQ(AppConfig::baseUrlFor(host, Env::staging), QStringLiteral("https://api.example.test/"));
    EXPECT_EQ(AppConfig::baseUrlFor(host, Env::dev), QStringLiteral("https://api.example.test/"));
}

}  // namespace
}  // namespace md
