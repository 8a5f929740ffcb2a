// The unlock rule of the course: four nodes per section, 24 sections; a
// shortcut node opens the next section. Node ids read "section-node".
#pragma once
#include <QString>
#include <optional>

#include "features/practice/data/academy_links.h"

namespace md {

inline constexpr int kAcademySections = 24;
inline constexpr int kAcademyNodesPerSection = 4;

// The node to open after a first completion of nodeId, or nothing.
std::optional<QString> findNextNode(const QString& nodeId, const AcademyCurriculum& curriculum);
// "academy_progress_" + the node id.
QString academyNodeKey(const QString& nodeId);

}  // namespace md
