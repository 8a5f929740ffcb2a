// One row of a league board. Immutable.
#pragma once
#include <QJsonObject>
#include <QString>

#include "core/errors.h"

namespace md {

// A member of the server's board that cannot be read.
class LeaderboardFormatError : public AppError {
public:
    using AppError::AppError;
};

struct LeaderboardParticipant {
    QString uid;
    QString displayName;
    QString photoUrl;  // empty when there is none
    int xp = 0;
    bool isCurrentUser = false;
    bool operator==(const LeaderboardParticipant&) const = default;

    // One member of the server's list; throws LeaderboardFormatError on a
    // value of the wrong kind.
    static LeaderboardParticipant fromJson(const QJsonObject& json, const QString& currentUid);
};

}  // namespace md
