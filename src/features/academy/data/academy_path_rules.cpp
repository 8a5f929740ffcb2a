/*
 * Works out what the lesson path shows and allows from the curriculum and the learner's progress:
 * which parts and sections are open, which node to select, and where to scroll. Nodes are known by
 * ids of the form "section-node", and a section or part counts as open once the first node of its
 * first section is unlocked. The functions keep no state of their own and change neither input, so
 * they can be called in any order.
 */
#include "features/academy/data/academy_path_rules.h"

#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "features/academy/data/academy_unlocks.h"

namespace md::academy {

int partOfSection(int index) {
    // Dropping the remainder towards zero, as integer division does.
    return (index - 1) / kSectionsPerPart + 1;
}

// Takes the number before the first dash: "12-3" gives 12. An id that does not start with a
// number, or an empty one, falls back to section 1.
int sectionOfNodeId(const QString& nodeId) {
    bool ok = false;
    const int s = nodeId.section(QLatin1Char('-'), 0, 0).toInt(&ok);
    return ok ? s : 1;
}

// The first node is open even with empty progress, so a new learner has somewhere to start.
bool isNodeUnlocked(const QString& nodeId, const AcademyProgressState& progress) {
    return nodeId == QStringLiteral("1-1") || progress.unlocked.contains(nodeId);
}

int reachedSection(const AcademyCurriculum& curriculum, const AcademyProgressState& progress) {
    int reached = 1;
    for (const AcademySection& section : curriculum.sections) {
        if (section.index == 1 ||
            progress.unlocked.contains(QStringLiteral("%1-1").arg(section.index)))
            reached = section.index;
    }
    return reached;
}

bool isSectionLocked(int index, int reached) {
    return index > reached;
}

bool isPartUnlocked(int part, const AcademyProgressState& progress) {
    if (part <= 1) return true;
    // The first section of a part follows all sections of the parts before it, so part 3 asks for
    // section 2 * kSectionsPerPart + 1.
    return progress.unlocked.contains(
        QStringLiteral("%1-1").arg((part - 1) * kSectionsPerPart + 1));
}

// Only sections after the first two parts are tested, and each of their nodes must be completed.
bool hasGraduated(const AcademyProgressState& progress) {
    for (int s = 2 * kSectionsPerPart + 1; s <= kAcademySections; ++s)
        for (int n = 1; n <= kAcademyNodesPerSection; ++n)
            if (!progress.of(QStringLiteral("%1-%2").arg(s).arg(n)).completed) return false;
    return true;
}

std::optional<SelectionTarget> autoSelectionTarget(const AcademyCurriculum& curriculum,
                                                   const AcademyProgressState& progress) {
    // Picks the first open, uncompleted node in curriculum order. When there is none, for example
    // when all are completed, the selection returns to the very first node.
    for (const AcademySection& section : curriculum.sections)
        for (const AcademyNode& node : section.nodes)
            if (isNodeUnlocked(node.id, progress) && !progress.of(node.id).completed)
                return SelectionTarget{node.id, partOfSection(section.index)};
    if (!curriculum.sections.empty() && !curriculum.sections.front().nodes.empty())
        return SelectionTarget{curriculum.sections.front().nodes.front().id, 1};
    return std::nullopt;
}

std::optional<int> nodeScrollOffset(const QString& nodeId, const AcademyCurriculum& curriculum) {
    if (nodeId.split(QLatin1Char('-')).size() != 2) return std::nullopt;
    const int part = partOfSection(sectionOfNodeId(nodeId));
    int offset = 0;
    // Adds up heights in the order the part is drawn: 112 for a section header, 120 for each node,
    // 32 after a section. The third node of the part's first section lies at 112 + 120 + 120 =
    // 352.
    for (const AcademySection* section : sectionsOfPart(curriculum, part)) {
        offset += 112;
        for (const AcademyNode& node : section->nodes) {
            if (node.id == nodeId) return offset;
            offset += 120;
        }
        offset += 32;
    }
    return std::nullopt;
}

int scrollTargetFor(int offset, int maximum) {
    // Leaves 108 above the node: offset 352 scrolls to 244, or to 200 if that is the maximum. A
    // negative maximum is raised to 0, because std::clamp needs its upper bound not to be below
    // the lower one.
    return std::clamp(offset - 108, 0, std::max(0, maximum));
}

// The pointers lead into the given curriculum and are valid only while it lives and its section
// list is unchanged.
std::vector<const AcademySection*> sectionsOfPart(const AcademyCurriculum& curriculum, int part) {
    std::vector<const AcademySection*> out;
    for (const AcademySection& section : curriculum.sections)
        if (partOfSection(section.index) == part) out.push_back(&section);
    return out;
}

double pathShift(int position) {
    // A wave that repeats every five positions: 0, about 86, 53, -53 and -86, then 0 again.
    return std::sin(position * std::numbers::pi / 2.5) * 90.0;
}

// Looks for the node numbered 4 of the section and returns a copy, so the result may outlive the
// curriculum.
std::optional<AcademyNode> testOutNode(int section, const AcademyCurriculum& curriculum) {
    const QString id = QStringLiteral("%1-4").arg(section);
    for (const AcademySection& s : curriculum.sections) {
        if (s.index != section) continue;
        for (const AcademyNode& node : s.nodes)
            if (node.id == id) return node;
    }
    return std::nullopt;
}

QString sectionGlyph(int index) {
    static const QStringList glyphs = {
        QStringLiteral("🎼"), QStringLiteral("🎵"), QStringLiteral("🎶"), QStringLiteral("🎹"),
        QStringLiteral("𝄢"), QStringLiteral("𝄡"), QStringLiteral("𝄠"), QStringLiteral("𝄞")};
    // The second remainder keeps the position within 0 to 7 for an index below 1 as well: index 9
    // gives the first glyph again, and index 0 gives the last.
    const int i = (((index - 1) % 8) + 8) % 8;
    return glyphs.at(i);
}

QString handLabel(const QString& hand) {
    if (hand == QStringLiteral("left")) return QStringLiteral("Left Hand Only");
    if (hand == QStringLiteral("right")) return QStringLiteral("Right Hand Only");
    // Any other value, an unknown one included, reads as both hands.
    return QStringLiteral("Both Hands Together");
}

QString lockedPartMessage(int shownPart) {
    return QStringLiteral("Complete all Section %1 lessons to unlock Part %2.")
        .arg(kSectionsPerPart * shownPart)
        .arg(shownPart + 1);
}

QString encodeUriComponent(const QString& text) {
    // The listed characters stay as they are, as in JavaScript's function of this name. A slash is
    // encoded: "a b/c" becomes "a%20b%2Fc", so a whole path fits in one query value.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()")));
}

QString lessonDownloadUrl(const QString& baseUrl, const QString& gcsPath) {
    // Trailing slashes are dropped so that the joined path does not start with a double slash.
    QString base = baseUrl;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base + QStringLiteral("/api/v1/scores/download?path=") + encodeUriComponent(gcsPath);
}

QString lessonPieceId(const QString& nodeId) {
    return QStringLiteral("academy:") + nodeId;
}

}  // namespace md::academy
