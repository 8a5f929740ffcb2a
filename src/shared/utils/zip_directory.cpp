/*
 * Searches the archive's tail backwards for end records and keeps the largest entry count found,
 * reading the ZIP64 record when a locator points to one.
 */
#include "shared/utils/zip_directory.h"

#include <algorithm>
#include <cstring>

namespace md {
namespace {
template <class T>
T readLe(const char* p) {
    T v;
    // Copying avoids a misaligned read, since records can start at any offset.
    std::memcpy(&v, p, sizeof v);
    return v;
}
}  // namespace

std::optional<quint64> declaredZipEntries(const QByteArray& bytes) {
    constexpr qsizetype kEndRecord = 22;
    constexpr qsizetype kCommentMax = 0xFFFF;
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    std::optional<quint64> most;
    // Readers differ in which end record they believe: every one counts.
    for (qsizetype at = size - kEndRecord; at >= 0 && at >= size - kEndRecord - kCommentMax; --at) {
        if (std::memcmp(data + at, "PK\x05\x06", 4) != 0) continue;
        quint64 count = std::max(readLe<quint16>(data + at + 8), readLe<quint16>(data + at + 10));
        // A ZIP64 locator just before it names the ZIP64 end record.
        if (const qsizetype locator = at - 20;
            locator >= 0 && std::memcmp(data + locator, "PK\x06\x07", 4) == 0) {
            const quint64 record = readLe<quint64>(data + locator + 8);
            // The first comparison keeps the subtraction from wrapping, and the 56 bytes cover the
            // reads at offsets 24 and 32.
            if (record <= quint64(size) && quint64(size) - record >= 56 &&
                std::memcmp(data + record, "PK\x06\x06", 4) == 0)
                count = std::max({count, readLe<quint64>(data + record + 24),
                                  readLe<quint64>(data + record + 32)});
        }
        most = std::max(most.value_or(0), count);
    }
    return most;
}

}  // namespace md
