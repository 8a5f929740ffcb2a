// Reading the release manifest: the offer for one platform to a program of
// a given build, or none. Pure: no network, no settings.
#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "features/update/update_info.h"

namespace md {

// Whether `own` is below a manifest's build number, the number's fraction
// dropped; exact for any double, so a huge number is simply newer (NaN is
// below nothing).
bool buildNumberBelow(qint64 own, double manifestBuild);

// None when the body is not a JSON object, names no entry for `platform`,
// offers no newer build, has a key of the wrong type, or offers an address
// that `allows` refuses.
std::optional<UpdateInfo> readUpdateManifest(const QByteArray& body, const QString& platform,
                                             qint64 own,
                                             const std::function<bool(const QString&)>& allows);

}  // namespace md
