/*
 * Turns a course's state into the flat list of path items and works out which node is selected,
 * which one shows its callout and how far nodes swing or shake. Nodes are identified by the key
 * that nodeKey builds from a slug, so a selection has to be compared through that key. Nothing
 * about the course is kept between calls: the list is built anew from the state, and the caller
 * holds the selection.
 */
#include "features/training/data/course_path.h"

#include <array>
#include <cmath>
#include <numbers>

#include "features/training/providers/course_notifier.h"
#include "shared/widgets/easing.h"

namespace md {
namespace {

const std::array<const char*, 22> kSectionTitles = {
    "First Notes",        "Finding the Melody", "Building Blocks",  "The Warm-Up",
    "Gentle Beginnings",  "Rising Tempo",       "The Groove",       "Harmonic Journey",
    "Scales in Motion",   "The Deep Dive",      "Melodic Patterns", "Chord Progressions",
    "The Rhythm Section", "Musical Phrases",    "Dynamic Contrast", "The Interlude",
    "New Horizons",       "Pushing Forward",    "The Grand Staff",  "Polished Notes",
    "The Finale",         "Beyond the Page"};

constexpr int kPlaceholdersFirst = 5;

}  // namespace

QString sectionTitle(int number) {
    const int n = int(kSectionTitles.size());
    // The second modulo lifts negative remainders: number 0 gives -1, then 21, the last title,
    // while number 23 gives 0 and starts the list again.
    const int i = (((number - 1) % n) + n) % n;
    return QString::fromUtf8(kSectionTitles[size_t(i)]);
}

QString nodeKey(const QString& slug) {
    return QStringLiteral("course:") + slug;
}

QList<PathItem> buildPathItems(const CourseState& course,
                               const std::function<bool(const QString& slug)>& opened,
                               bool debugOpenAll) {
    QList<PathItem> items;
    // Lives outside the section loop, so the first song of a section depends on the last song of
    // the section before it.
    std::optional<CatalogSong> previous;
    int index = 0;
    for (const CourseSection& section : course.sections) {
        items.append(BannerItem{QStringLiteral("SECTION ") + QString::number(section.number),
                                sectionTitle(section.number)});
        for (const CatalogSong& song : section.songs) {
            CourseNodeItem node;
            node.song = song;
            node.index = index++;
            // The course's very first song has no predecessor and is therefore open from the
            // start.
            node.isLocked = !debugOpenAll && previous && !opened(previous->slug);
            if (previous) node.previousTitle = previous->title;
            items.append(std::move(node));
            previous = song;
        }
    }
    if (course.isLoading) {
        // Five placeholders fill the empty path on the first load; later pages show one below the
        // songs already there.
        const int count = course.sections.isEmpty() ? kPlaceholdersFirst : 1;
        for (int i = 0; i < count; ++i) items.append(LoadingItem{index++});
    }
    return items;
}

std::optional<QString> effectiveSelection(const std::optional<QString>& selected,
                                          const CourseState& course) {
    if (selected) return selected;
    // Looks at the first section only, so an empty one gives no selection even if a later section
    // has songs.
    if (course.sections.isEmpty() || course.sections.first().songs.isEmpty()) return std::nullopt;
    return nodeKey(course.sections.first().songs.first().slug);
}

std::optional<QString> selectionAfterTap(const std::optional<QString>& selected,
                                         const QString& slug) {
    if (selected == nodeKey(slug)) return std::nullopt;
    return nodeKey(slug);
}

bool showsCallout(const CourseNodeItem& node, const std::optional<QString>& selected) {
    return !node.isLocked && selected == nodeKey(node.song.slug);
}

double pathNodeShift(int index) {
    // Index 0 sits in the middle, index 1 at about 85.6, and index 5 is back at the middle.
    return std::sin(index * std::numbers::pi / 2.5) * 90;
}

double shakeWave(double t) {
    struct Segment {
        double end, from, to;
    };
    static constexpr Segment kSegments[] = {{0.1, 0, 1},    {0.3, 1, -1},     {0.5, -1, 1},
                                            {0.7, 1, -0.5}, {0.9, -0.5, 0.5}, {1.0, 0.5, 0}};
    t = std::clamp(t, 0.0, 1.0);
    double start = 0;
    for (const Segment& s : kSegments) {
        // Linear within the segment: t = 0.2 lies halfway through the one from 0.1 to 0.3, so the
        // result is 1 + (-2) * 0.5 = 0.
        if (t <= s.end) return s.from + (s.to - s.from) * (t - start) / (s.end - start);
        start = s.end;
    }
    return 0;
}

double shakeOffset(double progress) {
    static const QEasingCurve curve = easing::easeInOut();
    return 8 * shakeWave(curve.valueForProgress(std::clamp(progress, 0.0, 1.0)));
}

}  // namespace md
