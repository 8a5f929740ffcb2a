/*
 * Reads one league member from JSON. Absent or null fields take defaults, while a value of the
 * wrong kind throws, so a single bad field rejects the whole member.
 */
#include "features/practice/data/leaderboard_participant.h"

#include <QJsonDocument>
#include <cmath>
#include <limits>

namespace md {

namespace {

bool absent(const QJsonValue& v) {
    return v.isUndefined() || v.isNull();
}

QString textField(const QJsonObject& json, const QString& key, const QString& fallback) {
    const QJsonValue v = json.value(key);
    if (absent(v)) return fallback;
    if (!v.isString())
        throw LeaderboardFormatError(QStringLiteral("\"%1\" of a member is not text").arg(key));
    return v.toString();
}

// An integer as it is; anything else through its text, so "42" reads as 42
// and 12.5 fails.
int xpValue(const QJsonValue& v) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The range test comes before the cast because converting a double that doesn't fit an int
        // is undefined. Values that fail it go on to the text route: 3e9 becomes "3e+09", which
        // toInt refuses.
        if (d == std::trunc(d) && std::abs(d) <= std::numeric_limits<int>::max()) return int(d);
    }
    QString text;
    if (v.isString()) {
        text = v.toString();
    } else if (v.isDouble()) {
        text = QString::number(v.toDouble());
    } else if (v.isBool()) {
        // Neither word parses as a number; the text serves to show the received value in the
        // exception.
        text = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    } else {
        text = QString::fromUtf8(
            QJsonDocument::fromVariant(v.toVariant()).toJson(QJsonDocument::Compact));
    }
    bool ok = false;
    const int parsed = text.toInt(&ok, 10);
    if (!ok)
        throw LeaderboardFormatError(QStringLiteral("XP of a member is not an integer: ") + text);
    return parsed;
}

}  // namespace

LeaderboardParticipant LeaderboardParticipant::fromJson(const QJsonObject& json,
                                                        const QString& currentUid) {
    LeaderboardParticipant p;
    p.uid = textField(json, QStringLiteral("uid"), QString());
    const QJsonValue gained = json.value(QStringLiteral("xpGained"));
    const QJsonValue total = json.value(QStringLiteral("xp"));
    // xpGained wins whenever it is present, even at zero: xpGained 0 with xp 500 gives 0.
    p.xp = !absent(gained) ? xpValue(gained) : !absent(total) ? xpValue(total) : 0;
    p.displayName =
        textField(json, QStringLiteral("displayName"), QStringLiteral("Anonymous Player"));
    p.photoUrl = textField(json, QStringLiteral("photoUrl"), QString());
    const QJsonValue bot = json.value(QStringLiteral("isBot"));
    // The flag is checked for its type but not stored, so a malformed one still rejects the
    // member.
    if (!absent(bot) && !bot.isBool())
        throw LeaderboardFormatError(QStringLiteral("\"isBot\" of a member is not a boolean"));
    p.isCurrentUser = p.uid == currentUid;
    return p;
}

}  // namespace md
