/*
 * Maps stem types to and from text through two tables indexed by the enum's value.
 */
#include "features/playback/stem_type.h"

namespace md {
namespace {
// Both tables must keep the order of StemType, and the lookup below counts on six entries.
const char* const kNames[] = {"vocals", "drums", "bass", "other", "guitar", "piano"};
const char* const kLabels[] = {"Vocals", "Drums", "Bass", "Other", "Guitar", "Piano"};
}  // namespace

QString toWireString(StemType type) { return QString::fromLatin1(kNames[int(type)]); }
QString displayLabel(StemType type) { return QString::fromLatin1(kLabels[int(type)]); }

std::optional<StemType> stemTypeFromString(const QString& text) {
    // The match is exact, so "Drums" with a capital gives no type.
    for (int i = 0; i < 6; ++i)
        if (text == QLatin1String(kNames[i])) return static_cast<StemType>(i);
    return std::nullopt;
}

const QList<StemType>& allStemTypes() {
    static const QList<StemType> all{StemType::vocals, StemType::drums, StemType::bass,
                                     StemType::other,  StemType::guitar, StemType::piano};
    return all;
}
}  // namespace md
