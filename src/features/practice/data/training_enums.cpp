/*
 * Turns goal tiers and voice buckets into their chunk counts, labels and names by using the enum
 * value as an index into constant tables, and finds a tier again from its stored name.
 */
#include "features/practice/data/training_enums.h"

namespace md {

namespace {
// Entries stand in the order of the enum's values: regular is 1, so it reads "regular", 8 and
// "Regular"; reordering one side alone would mislabel tiers.
constexpr std::array<const char*, 3> kTierNames = {"casual", "regular", "serious"};
constexpr std::array<int, 3> kTierChunks = {3, 8, 15};
constexpr std::array<const char*, 3> kTierLabels = {"Casual", "Regular", "Serious"};
constexpr std::array<const char*, 10> kBucketNames = {"great",    "good",      "mediocre", "fail",
                                                      "retry",    "wrongNote", "streak",   "goal",
                                                      "complete", "greeting"};
}  // namespace

int GoalTier::dailyChunks() const {
    return kTierChunks.at(size_t(value_));
}
QString GoalTier::label() const {
    return QString::fromLatin1(kTierLabels.at(size_t(value_)));
}
QString GoalTier::name() const {
    return QString::fromLatin1(kTierNames.at(size_t(value_)));
}

std::optional<GoalTier> GoalTier::byName(const QString& name) {
    for (GoalTier tier : values())
        if (tier.name() == name) return tier;
    return std::nullopt;
}

QString VoiceBucket::name() const {
    return QString::fromLatin1(kBucketNames.at(size_t(value_)));
}

QString VoiceBucket::key() const {
    return value_ == wrongNote ? QStringLiteral("wrong_note") : name();
}

}  // namespace md
