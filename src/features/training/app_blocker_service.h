// Hands the apps to restrict until the daily goal is met to the host over
// "melodrift/app_blocker". The desktop host answers no such call, so the
// missing-implementation failure reaches the caller there.
#pragma once
#include <QStringList>

#include "core/async.h"

namespace md {

inline const QString kAppBlockerChannel = QStringLiteral("melodrift/app_blocker");

class AppBlockerService {
public:
    static AppBlockerService& instance();
    // A host's error answer is swallowed; every other failure is thrown.
    Task<> startBlocking(QStringList apps, int dailyGoalChunks);
};

}  // namespace md
