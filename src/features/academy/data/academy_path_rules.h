// The rules the academy path is drawn by: parts of eight sections, the
// reached section, which nodes are open, where a node sits on the path and
// which node the screen selects by itself. Plain logic over the curriculum
// and the progress, so the screen only lays out what these say.
#pragma once
#include <QString>
#include <optional>
#include <vector>

#include "features/academy/providers/academy_progress_notifier.h"

namespace md::academy {

inline constexpr int kSectionsPerPart = 8;
inline constexpr int kParts = 3;

// (index - 1) / 8 + 1; sections 1 to 8 are part 1.
int partOfSection(int index);
// The section number of a node id ("3-2" -> 3); 1 when it does not parse.
int sectionOfNodeId(const QString& nodeId);
// "1-1" is always open, whatever the stored list holds.
bool isNodeUnlocked(const QString& nodeId, const AcademyProgressState& progress);
// The index of the last section that is 1 or whose first node is open; 1
// when there is none.
int reachedSection(const AcademyCurriculum& curriculum, const AcademyProgressState& progress);
bool isSectionLocked(int index, int reached);
bool isPartUnlocked(int part, const AcademyProgressState& progress);
// Every node from 17-1 to 24-4 completed.
bool hasGraduated(const AcademyProgressState& progress);

struct SelectionTarget {
    QString nodeId;
    int part = 1;
    bool operator==(const SelectionTarget&) const = default;
};
// The first open node not yet completed, else the first node of the first
// section (part 1), else nothing.
std::optional<SelectionTarget> autoSelectionTarget(const AcademyCurriculum& curriculum,
                                                   const AcademyProgressState& progress);

// The scroll offset of a node in its part's path (banners 112, nodes 120,
// 32 after each section before it), or nothing when it is not there.
std::optional<int> nodeScrollOffset(const QString& nodeId, const AcademyCurriculum& curriculum);
// Where the path scrolls to show the node: offset - 108 within 0..max.
int scrollTargetFor(int offset, int maximum);

// The sections of one part, in curriculum order.
std::vector<const AcademySection*> sectionsOfPart(const AcademyCurriculum& curriculum, int part);
// sin(position x pi / 2.5) x 90: the path's swing.
double pathShift(int position);

// The node "s-4" among the sections whose index is s (the applied piece).
std::optional<AcademyNode> testOutNode(int section, const AcademyCurriculum& curriculum);

// The banner glyph by (index - 1) modulo 8, taken non-negative.
QString sectionGlyph(int index);
// "Left Hand Only", "Right Hand Only" or "Both Hands Together".
QString handLabel(const QString& hand);
// The pager's message when the next part is still locked.
QString lockedPartMessage(int shownPart);

// The lesson's download address: the base, one "/", the download path and
// the storage path encoded as a URI component.
QString lessonDownloadUrl(const QString& baseUrl, const QString& gcsPath);
// Percent-encodes all but letters, digits and - _ . ! ~ * ' ( ).
QString encodeUriComponent(const QString& text);

// The piece id of a lesson: "academy:" + the node id.
QString lessonPieceId(const QString& nodeId);

}  // namespace md::academy
