/*
 * Turns the voice manifest's JSON into personas with their lines. Small converters check the type
 * of each value and throw an error naming the part that failed, so a wrong value is not quietly
 * read as empty. A persona is built whole in a local and only then stored, so a failure leaves no
 * half-read one in the caller's list.
 */
#include "features/practice/data/voice_manifest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>

#include "core/errors.h"

namespace md {

namespace {

// Qt's toObject() gives an empty object for a wrong type, so the check must come first. A missing
// key arrives as an undefined value and fails here too.
QJsonObject asObject(const QJsonValue& v, const char* what) {
    if (!v.isObject())
        throw AppError(QStringLiteral("%1 is not an object").arg(QLatin1String(what)));
    return v.toObject();
}

QJsonArray asArray(const QJsonValue& v, const char* what) {
    if (!v.isArray()) throw AppError(QStringLiteral("%1 is not a list").arg(QLatin1String(what)));
    return v.toArray();
}

QString asText(const QJsonValue& v, const char* what) {
    if (!v.isString()) throw AppError(QStringLiteral("%1 is not a text").arg(QLatin1String(what)));
    return v.toString();
}

}  // namespace

void readVoiceManifest(const QByteArray& json, VoiceCharacters& into) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw AppError(QStringLiteral("bad JSON: ") + error.errorString());
    if (!doc.isObject()) throw AppError(QStringLiteral("the manifest is not an object"));
    const QJsonArray characters =
        asArray(doc.object().value(QStringLiteral("characters")), "\"characters\"");
    for (const QJsonValue& c : characters) {
        const QJsonObject character = asObject(c, "a character");
        VoiceCharacter read;
        read.id = asText(character.value(QStringLiteral("id")), "a character's \"id\"");
        const QJsonObject buckets =
            asObject(character.value(QStringLiteral("buckets")), "\"buckets\"");
        for (auto it = buckets.begin(); it != buckets.end(); ++it) {
            std::vector<VoiceLine> lines;
            for (const QJsonValue& l : asArray(it.value(), "a bucket")) {
                const QJsonObject line = asObject(l, "a line");
                lines.push_back({asText(line.value(QStringLiteral("text")), "a line's \"text\""),
                                 asText(line.value(QStringLiteral("file")), "a line's \"file\"")});
            }
            // An empty list is stored as well, so a bucket key can be present with no lines.
            read.buckets[it.key()] = std::move(lines);
        }
        // A repeated id keeps the earlier position but loses all the earlier buckets: "a" with x
        // and y, then "a" with x alone, leaves only x.
        auto same =
            std::find_if(into.begin(), into.end(), [&](const auto& x) { return x.id == read.id; });
        if (same != into.end())
            *same = std::move(read);
        else
            into.push_back(std::move(read));
    }
}

}  // namespace md
