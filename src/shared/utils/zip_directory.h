// What an archive's end records declare, read before the archive is opened:
// a reader builds its whole directory in memory at open, so an archive that
// lists a huge one must be refused before that.
#pragma once
#include <QByteArray>
#include <optional>

namespace md {

// The largest entry count that any end record in the last 64 KiB of the
// archive declares (its ZIP64 record too); none when there is no end record.
std::optional<quint64> declaredZipEntries(const QByteArray& bytes);

}  // namespace md
