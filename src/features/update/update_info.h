// An update on offer: the version name to show (possibly empty), the
// download address and whether the offer cannot be declined.
#pragma once
#include <QString>

namespace md {

struct UpdateInfo {
    QString version;
    QString url;
    bool forced = false;
    bool operator==(const UpdateInfo&) const = default;
};

}  // namespace md
