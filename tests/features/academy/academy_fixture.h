// A served course for the academy's tests: sections with four nodes each,
// titled by their ids, with shortcuts and missing fourth nodes on request;
// as the server's JSON and as the parsed curriculum.
#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include "features/practice/data/academy_links.h"

namespace md::test {

inline QJsonObject academyCourseJson(int sections, const QStringList& shortcuts = {},
                                     const QList<int>& withoutFourthNode = {}) {
    QJsonArray list;
    for (int s = 1; s <= sections; ++s) {
        QJsonArray nodes;
        const int count = withoutFourthNode.contains(s) ? 3 : 4;
        for (int n = 1; n <= count; ++n) {
            const QString id = QStringLiteral("%1-%2").arg(s).arg(n);
            nodes.append(QJsonObject{
                {"id", id},
                {"title", QStringLiteral("Lesson ") + id},
                {"description", QStringLiteral("Play the notes of lesson ") + id},
                {"theoryText", QStringLiteral("Theory of ") + id},
                {"gcsPath", QStringLiteral("academy/%1.musicxml").arg(id)},
                {"hand", n == 2 ? QStringLiteral("left") : QStringLiteral("both")},
                {"isShortcut", shortcuts.contains(id)},
            });
        }
        list.append(QJsonObject{{"index", s},
                                {"title", QStringLiteral("Section title %1").arg(s)},
                                {"description", QStringLiteral("What section %1 teaches").arg(s)},
                                {"nodes", nodes}});
    }
    return {{"sections", list}};
}

inline AcademyCurriculum academyCourse(int sections, const QStringList& shortcuts = {},
                                       const QList<int>& withoutFourthNode = {}) {
    return AcademyCurriculum::fromJson(academyCourseJson(sections, shortcuts, withoutFourthNode));
}

}  // namespace md::test
