/*
 * Works out which lesson opens after a finished one, from the node id and the served curriculum,
 * and builds the preference key a node's record is stored under.
 */
#include "features/academy/data/academy_unlocks.h"

#include <QStringList>

namespace md {

std::optional<QString> findNextNode(const QString& nodeId, const AcademyCurriculum& curriculum) {
    const QStringList pieces = nodeId.split(QLatin1Char('-'));
    if (pieces.size() != 2) return std::nullopt;
    bool ok = false;
    int s = pieces[0].toInt(&ok);
    if (!ok) s = 1;
    int n = pieces[1].toInt(&ok);
    if (!ok) n = 1;
    const AcademyNode* found = nullptr;
    for (const AcademySection& section : curriculum.sections) {
        if (section.index != s) continue;
        for (const AcademyNode& node : section.nodes)
            if (node.id == nodeId) {
                found = &node;
                break;
            }
        if (found) break;
    }
    if (!found) return std::nullopt;
    const QString nextSection = QStringLiteral("%1-1").arg(s + 1);
    // A shortcut goes on only when the curriculum holds at least s + 1 sections, while a section's
    // last plain node is checked against the fixed count: "3-4" gives "4-1" and "24-4" gives
    // nothing.
    if (found->isShortcut) {
        if (int(curriculum.sections.size()) >= s + 1) return nextSection;
        return std::nullopt;
    }
    if (n < kAcademyNodesPerSection) return QStringLiteral("%1-%2").arg(s).arg(n + 1);
    if (s + 1 <= kAcademySections) return nextSection;
    return std::nullopt;
}

QString academyNodeKey(const QString& nodeId) {
    return QStringLiteral("academy_progress_") + nodeId;
}

}  // namespace md
