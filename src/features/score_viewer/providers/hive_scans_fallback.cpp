// Link-time stand-ins for the score-record reads of HiveService while the
// store's own implementation is not in this build: weak, so the real
// definitions replace them as soon as they are linked in. Delete this file
// once hive_service.cpp defines all three.
#include "app/errors.h"
#include "hive/hive_service.h"

namespace md {

__attribute__((weak)) QList<QVariantMap> HiveService::getAllScans() const {
    return {};
}

__attribute__((weak)) std::optional<QString> HiveService::getScanThumbnail(const QString&) const {
    return std::nullopt;
}

__attribute__((weak)) Task<> HiveService::updateScanThumbnail(QString key, QString) {
    throw StateError(QStringLiteral("No score record ") + key);
    co_return;
}

}  // namespace md
