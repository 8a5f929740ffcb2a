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
    // trailing "/" in prod, one in staging and dev.
    static QString goApiBaseUrl();
    static QString mlApiBaseUrl();
    // The same rule for any host (exposed for tests).
    static QString baseUrlFor(const QString& host, Env env);
    static Env envFromPreference(const QVariant& value);
};

}  // namespace md
