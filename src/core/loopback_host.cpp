/*
 * Tells loopback hosts from others by text alone, without DNS lookup.
 */
#include "core/loopback_host.h"

#include <QHostAddress>

namespace md {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    // Other host names parse as null, giving false.
    return !address.isNull() && address.isLoopback();
}

}  // namespace md
