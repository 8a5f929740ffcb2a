// Static configuration read on every use: the environment (from the
// "product_environment" preference) and the two REST base addresses.
#pragma once
#include <QString>

namespace md {

enum class Env { dev, staging, prod };

class AppConfig {
public:
    static Env env();
    // "https://" + host (a scheme given in the setting is kept instead); no
    // trailing "/" in prod, one in staging and dev; "" when no host is set.
    static QString goApiBaseUrl();
    static QString mlApiBaseUrl();
    // The same rule for any host (exposed for tests).
    static QString baseUrlFor(const QString& host, Env env);
    static Env envFromPreference(const QVariant& value);
    // Whether both REST hosts are set. Nothing is built in, so a fresh
    // installation has neither and its server features stay off.
    static bool isServerSetUp();
    // Says once at start which hosts are missing, if any.
    static void reportServerSetUp();
};

}  // namespace md
