// The practice hub's path, as plain values: a banner per section, a node per
// song (locked until the song before it in the course was opened) and
// loading placeholders, with the sideways swing and the locked-tap shake.
#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

#include "features/discover/data/catalog_models.h"

namespace md {

struct CourseState;

struct BannerItem {
    QString label;  // "SECTION " + number
    QString title;
    bool operator==(const BannerItem&) const = default;
};

struct CourseNodeItem {
    CatalogSong song;
    int index = 0;  // song nodes counted from 0 over the whole course
    bool isLocked = false;
    std::optional<QString> previousTitle;
    bool operator==(const CourseNodeItem&) const = default;
};

struct LoadingItem {
    int index = 0;  // continues the song count
    bool operator==(const LoadingItem&) const = default;
};

using PathItem = std::variant<BannerItem, CourseNodeItem, LoadingItem>;

inline constexpr const char* kOpenedPrefPrefix = "catalog_opened:";
inline constexpr const char* kDebugOpenPref = "debug_course_open_training";

// Entry ((n - 1) mod 22) + 1 of the fixed list of section titles.
QString sectionTitle(int number);
// "course:" + slug.
QString nodeKey(const QString& slug);

// `opened(slug)` tells whether that song's score was opened for practice.
QList<PathItem> buildPathItems(const CourseState& course,
                               const std::function<bool(const QString& slug)>& opened,
                               bool debugOpenAll);

// The selection a build uses: none becomes the course's first song, when
// the first section has one.
std::optional<QString> effectiveSelection(const std::optional<QString>& selected,
                                          const CourseState& course);
// Tapping an unlocked node: the selected one deselects, another selects.
std::optional<QString> selectionAfterTap(const std::optional<QString>& selected,
                                         const QString& slug);
// A node shows its callout only when selected and unlocked.
bool showsCallout(const CourseNodeItem& node, const std::optional<QString>& selected);

// sin(index x pi / 2.5) x 90: the path swings with a period of five nodes.
double pathNodeShift(int index);

inline constexpr int kShakeMs = 350;
// The shake's wave at an eased progress: 0 -> 1 -> -1 -> 1 -> -0.5 -> 0.5 -> 0
// over segments weighted 1, 2, 2, 2, 2, 1 (tenths).
double shakeWave(double easedProgress);
// The extra sideways shift, 8 x the wave under an ease-in-out over the run.
double shakeOffset(double progress);

}  // namespace md
