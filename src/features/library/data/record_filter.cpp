/*
 * Decides whether a record is listed, by requiring both the search text and the category to match.
 * The search looks at the title first and asks for the score's text only when that fails, since
 * this may start a worker. Categories are then judged by list position, title keywords or tags.
 */
#include "features/library/data/record_filter.h"

#include <QHash>

#include "features/library/data/score_metadata.h"

namespace md {

// recordMatches compares these exact strings; a chip added here without a rule there would show no
// records.
const QStringList& libraryCategories() {
    static const QStringList c{
        QStringLiteral("All"),      QStringLiteral("Recent"), QStringLiteral("Classical"),
        QStringLiteral("Jazz"),     QStringLiteral("Pop"),    QStringLiteral("Practice"),
        QStringLiteral("Piano"),    QStringLiteral("Vocals"), QStringLiteral("Guitar"),
        QStringLiteral("Bass")};
    return c;
}

namespace {
// Matched as substrings of a lower-cased title, so entries must be lower case; "pop" also matches
// "popular".
const QHash<QString, QStringList>& keywords() {
    static const QHash<QString, QStringList> k{
        {QStringLiteral("Classical"),
         {"chopin", "elise", "beethoven", "bach", "mozart", "sonata", "minuet", "classic",
          "classical", "canon", "pachelbel", "prelude"}},
        {QStringLiteral("Jazz"), {"jazz", "blues", "swing", "brubeck", "gershwin", "ragtime", "joplin"}},
        {QStringLiteral("Pop"),
         {"birthday", "hozier", "church", "beatles", "adele", "yesterday", "pop", "billie", "swift",
          "love", "take me"}},
        {QStringLiteral("Practice"),
         {"practice", "exercise", "scale", "hanon", "czerny", "etude", "study"}},
    };
    return k;
}
}  // namespace

bool recordMatches(const QVariantMap& record, const QString& searchQuery, const QString& category,
                   const QList<QVariantMap>& all) {
    const QString title = ScoreMetadata::displayTitle(record).toLower();
    const QString q = searchQuery.toLower();
    // An empty query matches every title. Any piece of "piano", such as "pia", matches every
    // record too.
    if (!title.contains(q) && !QStringLiteral("piano").contains(q)) {
        // A long text still being searched is listed once it is known to hold q.
        const std::optional<bool> held = ScoreMetadata::textHolds(record, q);
        if (!held || !*held) return false;
    }
    if (category == QStringLiteral("All")) return true;
    if (category == QStringLiteral("Recent")) {
        const QString id = record.value(QStringLiteral("id")).toString();
        // The position counts in the whole list, not among the search hits; with two records the
        // loop stops at two.
        for (int i = 0; i < std::min<qsizetype>(3, all.size()); ++i)
            if (all.at(i).value(QStringLiteral("id")).toString() == id) return true;
        return false;
    }
    if (auto it = keywords().constFind(category); it != keywords().cend()) {
        for (const QString& k : *it)
            if (title.contains(k)) return true;
        return false;
    }
    if (category == QStringLiteral("Piano") || category == QStringLiteral("Vocals") ||
        category == QStringLiteral("Guitar") || category == QStringLiteral("Bass")) {
        // The tag must match in exact case, while the title needs only the lower-cased word:
        // "Bass" also finds "Bassoon Solo".
        return record.value(QStringLiteral("tags")).toStringList().contains(category) ||
               title.contains(category.toLower());
    }
    return false;
}

}  // namespace md
