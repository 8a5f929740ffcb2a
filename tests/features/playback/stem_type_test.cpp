// The stems' wire strings: read back exactly, nothing else accepted.
#include "features/playback/stem_type.h"

#include <gtest/gtest.h>

namespace md {
namespace {

TEST(StemType, WireStringsReadBackExactlyAndNothingElse) {
    const QStringList wire{"vocals", "drums", "bass", "other", "guitar", "piano"};
    const QStringList labels{"Vocals", "Drums", "Bass", "Other", "Guitar", "Piano"};
    // The loop indexes allStemTypes() by position, so a length mismatch must stop the test here.
    // Both lists follow that order, and a new stem needs an entry in each.
    ASSERT_EQ(allStemTypes().size(), wire.size());
    for (int i = 0; i < wire.size(); ++i) {
        const StemType type = allStemTypes()[i];
        EXPECT_EQ(toWireString(type), wire[i]);
        EXPECT_EQ(displayLabel(type), labels[i]);
        EXPECT_EQ(stemTypeFromString(wire[i]), type) << wire[i].toStdString();
    }
    // "Piano" is a display label, so labels do not read back, and nothing is trimmed or
    // case-folded.
    for (const char* text : {"keys", "Piano", "PIANO", " piano", "piano ", "", "vocal", "pian"})
        EXPECT_EQ(stemTypeFromString(QString::fromLatin1(text)), std::nullopt)
            << '"' << text << '"';
}

}  // namespace
}  // namespace md
