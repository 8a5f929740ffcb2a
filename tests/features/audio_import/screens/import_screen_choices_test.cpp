// The screen's own choices: choosing stems, the multi-select switch, when
// trim ranges are dropped, and what route arguments start.
#include "features/audio_import/screens/import_screen_choices.h"

#include <gtest/gtest.h>

namespace md {
namespace {

using namespace std::chrono_literals;
using S = StemType;

// Each row runs on a fresh object in a fixed order: the switch, the taps, a trim range, then
// optionally the switch again. The title and the key follow selectedStems in order, so piano then
// vocals gives "Piano + Vocals" and "piano+vocals".
TEST(ImportScreenChoices, StemsFollowTheMultiSelectSwitch) {
    struct Case {
        const char* name;
        bool multi;
        QList<S> taps;
        bool switchOffAfter;
        QList<S> selected;
        QString title;
        QString key;
    };
    const QList<Case> cases{
        {"single keeps the last",
         false,
         {S::drums, S::bass},
         false,
         {S::bass},
         "Preview & trim Bass",
         "bass"},
        {"single tap on the only one keeps it",
         false,
         {S::bass, S::bass},
         false,
         {S::bass},
         "Preview & trim Bass",
         "bass"},
        {"multi in the order of choosing",
         true,
         {S::piano, S::vocals},
         false,
         {S::piano, S::vocals},
         "Preview & trim Piano + Vocals",
         "piano+vocals"},
        {"multi deselects",
         true,
         {S::piano, S::vocals, S::piano},
         false,
         {S::vocals},
         "Preview & trim Vocals",
         "vocals"},
        {"switching off keeps the first chosen",
         true,
         {S::piano, S::vocals},
         true,
         {S::piano},
         "Preview & trim Piano",
         "piano"},
    };
    for (const Case& c : cases) {
        ImportScreenChoices choices;
        // A new object starts in single mode, so one toggle turns multi-select on.
        if (c.multi) choices.toggleMultiSelect();
        for (S s : c.taps) choices.toggleStem(s);
        // Set after the taps, because choosing another stem drops the range. A range that isn't
        // empty also gives the switch-off check below something to clear.
        choices.stemCrop = {1000ms, 2000ms};
        if (c.switchOffAfter) {
            choices.toggleMultiSelect();
            EXPECT_EQ(choices.stemCrop, CropRange{}) << c.name;
        }
        EXPECT_EQ(choices.selectedStems, c.selected) << c.name;
        EXPECT_EQ(choices.stemTrimTitle(), c.title) << c.name;
        EXPECT_EQ(choices.stemCropperKey(), c.key) << c.name;
    }
}

// Covers the two ways a range is lost: choosing a different stem, and the import flow moving on to
// splitting.
TEST(ImportScreenChoices, TrimRangesAreDroppedOutsideTheChoiceViews) {
    ImportScreenChoices choices;
    choices.toggleStem(S::bass);
    choices.stemCrop = {1000ms, 2000ms};
    choices.toggleStem(S::drums);  // another stem drops the range
    EXPECT_EQ(choices.stemCrop, CropRange{});

    choices.crop = {0ms, 500ms};
    // Both ranges are filled again, as the tap above emptied stemCrop. The picked and split states
    // must return false and keep the ranges; splitting must return true and clear both. Idle then
    // arrives with both already empty and returns false.
    choices.stemCrop = {1000ms, 2000ms};
    EXPECT_FALSE(choices.onFlowState(AudioImportPicked{}));
    EXPECT_FALSE(choices.onFlowState(AudioImportSplit{}));
    EXPECT_EQ(choices.crop, (CropRange{0ms, 500ms}));
    EXPECT_TRUE(choices.onFlowState(AudioImportSplitting{"a", 3}));
    EXPECT_EQ(choices.crop, CropRange{});
    EXPECT_EQ(choices.stemCrop, CropRange{});
    EXPECT_FALSE(choices.onFlowState(AudioImportIdle{}));
    // Mode choices stay.
    choices.chooseFullAudio();
    // Choosing a model must leave fullAudio false even though full audio was chosen just before.
    choices.chooseModel(StemModel::htdemucs6s);
    EXPECT_FALSE(choices.fullAudio);
    EXPECT_EQ(choices.selectedModel, StemModel::htdemucs6s);
}

TEST(ImportScreenChoices, RouteLinks) {
    struct Case {
        QVariant args;
        bool fromQuery;
        RouteLink link;
    };
    // The flag is true only for a known source, in either letter case, with a url that isn't empty
    // and didn't come from a query. The url keeps its outer spaces, the number 42 becomes "42",
    // and arguments that are no map give a default link.
    const QList<Case> cases{
        {QVariantMap{{"source", "TikTok"}, {"url", " https://x.example/v "}},
         false,
         {" https://x.example/v ", true}},
        {QVariantMap{{"source", "tiktok"}, {"url", "https://x.example/v"}},
         true,
         {"https://x.example/v", false}},
        {QVariantMap{{"source", "other"}, {"url", "https://x.example/v"}},
         false,
         {"https://x.example/v", false}},
        {QVariantMap{{"source", "youtube"}, {"url", ""}}, false, {"", false}},
        {QVariantMap{{"source", "youtube"}, {"url", 42}}, false, {"42", true}},
        {QVariant(QStringLiteral("youtube")), false, {}},
        {QVariant(), false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(routeLinkFrom(c.args, c.fromQuery), c.link) << c.link.url.toStdString();
}

TEST(ImportScreenTexts, SummariesSizesAndModels) {
    // Takes milliseconds and shows one decimal: 12345 ms reads 12.3s.
    EXPECT_EQ(stemSummaryText(4, 12345), "4 stems ready  \u00B7  12.3s");
    // A megabyte here is 1024 * 1024 bytes, so 5242880 / 1048576 gives 5.0.
    EXPECT_EQ(fileSizeText(5242880), "5.0 MB");
    EXPECT_EQ(stemModelTitle(StemModel::htdemucs), "4-stem (vocals, drums, bass, other)");
    EXPECT_EQ(stemModelTitle(StemModel::htdemucs6s), "6-stem (+ guitar, piano)");
    EXPECT_EQ(stemMark(S::piano), "\U0001F3B9");
}

}  // namespace
}  // namespace md
