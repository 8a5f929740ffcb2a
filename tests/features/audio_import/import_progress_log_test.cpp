// The progress log, subtitles and error cleaning of the progress views.
#include <gtest/gtest.h>

#include "features/audio_import/data/import_progress_log.h"

namespace md {
namespace {

// The message text is the same in every call, so within one test a second call brings no new
// message and can add nothing but a percent line. Received and total bytes are free of the
// fraction; they only feed the size text in brackets.
AudioImportDownloading reading(std::optional<double> f, qint64 received = 0,
                               std::optional<qint64> total = {}) {
    return {QStringLiteral("Reading \u201CSong\u201D\u2026"), f, received, total};
}

TEST(ImportProgressLog, SeparationMilestonesJumpTogether) {
    ImportProgressLog log;
    EXPECT_TRUE(log.onState(AudioImportSplitting{"a.mp3", 0}));
    EXPECT_EQ(log.lines(), QStringList{"Connecting to processing engine\u2026"});
    // Going from 0 to 35 passes four milestones in one call, and each gets its own line in order.
    // The return value tells the caller that the state added lines.
    EXPECT_TRUE(log.onState(AudioImportSplitting{"a.mp3", 35}));
    EXPECT_EQ(
        log.lines(),
        (QStringList{"Connecting to processing engine\u2026", "Uploading your audio\u2026",
                     "Loading the separation model\u2026", "Preparing audio for analysis\u2026",
                     "Separating drums and bass\u2026"}));
    log.onState(AudioImportSplitting{"a.mp3", 85});
    const auto count = log.lines().size();
    // A repeated 85 and the step to 100 both add no line, so both calls return false. The
    // packaging line must therefore have been written by 85 already.
    EXPECT_FALSE(log.onState(AudioImportSplitting{"a.mp3", 85}));
    EXPECT_FALSE(log.onState(AudioImportSplitting{"a.mp3", 100}));
    EXPECT_EQ(log.lines().size(), count);
    EXPECT_EQ(log.lines().last(), "Packaging your stems\u2026");
    // A transcription after a separation starts a fresh log.
    log.onState(AudioImportTranscribing{std::nullopt, AudioImportPicked{}, std::nullopt, 0});
    EXPECT_EQ(log.lines(), QStringList{"Connecting to transcription engine\u2026"});
    EXPECT_EQ(log.phase(), "transcribing");
    log.onState(AudioImportIdle{});
    // Idle clears the phase but leaves the lines, so the next job can tell that it must start a
    // new log.
    EXPECT_FALSE(log.phase());
    EXPECT_EQ(log.lines().size(), 1);  // the lines stay for the next view
}

TEST(ImportProgressLog, DownloadLinesEveryTenPercent) {
    ImportProgressLog log;
    log.onState(AudioImportDownloading{QStringLiteral("Resolving link\u2026"), std::nullopt, 0,
                                       std::nullopt});
    EXPECT_EQ(log.lines(), (QStringList{"Fetching audio from link\u2026", "Resolving link\u2026"}));
    // The steps run in order through one log, and each is compared with the line count just before
    // it. 0.37 is rounded down to the 30 line, 0.45 still belongs to the 40 line and adds nothing,
    // and 0.99 goes straight to 90 without writing 50 to 80. The sizes stay fixed: 1536 B is shown
    // as 1.5 KB.
    struct Step {
        double fraction;
        std::optional<QString> line;
    } steps[] = {{0.05, "Reading \u201CSong\u201D\u2026"},  // a new message; no percent yet
                 {0.37, "30% downloaded  (500 B of 1.5 KB)"},
                 {0.41, "40% downloaded  (500 B of 1.5 KB)"},
                 {0.45, std::nullopt},
                 {0.99, "90% downloaded  (500 B of 1.5 KB)"}};
    for (const auto& s : steps) {
        const auto before = log.lines().size();
        log.onState(reading(s.fraction, 500, 1536));
        if (s.line)
            EXPECT_EQ(log.lines().last(), *s.line) << s.fraction;
        else
            EXPECT_EQ(log.lines().size(), before) << s.fraction;
    }
}

TEST(ImportProgressLog, AFirstFractionOfNinePercentWritesTheZeroLine) {
    ImportProgressLog log;
    log.onState(reading(std::nullopt));
    log.onState(reading(0.05, 5));
    // The two lines are the opening one and the message, both written before a fraction was known.
    EXPECT_EQ(log.lines().size(), 2);  // nothing at 5 % after the message
    ImportProgressLog other;
    other.onState(reading(std::nullopt));
    other.onState(reading(0.09, 9));
    // No total was given, so the brackets hold the received size alone.
    EXPECT_EQ(other.lines().last(), "0% downloaded  (9 B)");
}

TEST(ImportProgressTexts, SubtitlesAtTheirBoundaries) {
    // The subtitles take whole percents, and 19 and 20, or 24 and 25, lie on the two sides of a
    // change. percentText takes a fraction of one instead, so 0.372 becomes 37%.
    EXPECT_EQ(splittingSubtitle(0),
              "Isolating audio components using neural source separation\u2026");
    EXPECT_EQ(splittingSubtitle(19), "Loading demucs neural network weights\u2026");
    EXPECT_EQ(splittingSubtitle(20), "Running source separation pass 1/2\u2026");
    EXPECT_EQ(transcribingSubtitle(24), "Extracting spectrogram features\u2026");
    EXPECT_EQ(transcribingSubtitle(25), "Estimating pitch contours\u2026");
    EXPECT_EQ(transcribingSubtitle(85), "Validating time signatures\u2026");
    EXPECT_EQ(percentText(std::nullopt), "Starting\u2026");
    EXPECT_EQ(percentText(0.372), "37%");
}

TEST(ImportProgressTexts, ErrorMessagesAreCleaned) {
    EXPECT_EQ(cleanErrorMessage("NetworkException: Server said: no"), "Server said: no");
    // A prefix with nothing behind it is kept, since cutting it would leave an empty message. In
    // the next case the text before the colon is no exception name, so just the outer blanks go.
    EXPECT_EQ(cleanErrorMessage("NetworkException:"), "NetworkException:");
    EXPECT_EQ(cleanErrorMessage("  Stem split failed: x  "), "Stem split failed: x");
}

}  // namespace
}  // namespace md
