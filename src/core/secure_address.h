// Addresses of services that receive credentials (API keys, ID tokens, the
// client id) must not be plain http, or the secrets travel in the clear.
#pragma once
#include <QString>

namespace md {

// The address to use for a setting: a bare host becomes "https://" + host, a
// given "https://" is kept, "http://" is kept only towards the loopback host;
// anything else is refused with a log line naming the setting and gives "".
QString secureServiceAddress(const QString& value, const QString& settingName);

// The scheme and host of an address with its scheme as given ("http://x"
// stays "http://x"), or "https://" + host for a bare host.
QString withHttpsUnlessGiven(const QString& hostOrAddress);

}  // namespace md
