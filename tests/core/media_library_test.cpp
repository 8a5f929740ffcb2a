#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include "core/assets.h"
#include "core/errors.h"
#include "core/media_library.h"

namespace md {
namespace {

// What a program that links no ffmpeg prints when it decodes the file.
QString decodeInAChild(const QString& asset) {
    QProcess child;
    child.setProgram(QCoreApplication::applicationDirPath() + "/helpers/media_decode_child");
    child.setArguments({assetPath(asset)});
    child.start();
    if (!child.waitForFinished(30000)) return QStringLiteral("the child did not finish");
    return QString::fromUtf8(child.readAllStandardOutput());
}

// The program itself links no ffmpeg: the first decode that needs it loads it.
TEST(MediaLibrary, LoadsOnTheFirstDecodeOfAProgramWithoutIt) {
    // Mono at 22050 Hz: resampled, so by the media library.
    const QString out = decodeInAChild(QStringLiteral("assets/voice/maestro_fail_3.wav"));
    EXPECT_TRUE(out.contains(QStringLiteral("BEFORE 0"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("FRAMES "))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("FRAMES 0\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("AFTER 1"))) << out.toStdString();
}

// The metronome's samples are read at every start, beside the first score.
TEST(MediaLibrary, StaysUnloadedForTheMetronomesPlainSamples) {
    const std::pair<const char*, const char*> samples[] = {
        {"assets/audio/metronome_tick.wav", "FRAMES 3528"},
        {"assets/audio/metronome_accent.wav", "FRAMES 3969"}};
    for (const auto& [asset, frames] : samples) {
        const QString out = decodeInAChild(QString::fromLatin1(asset));
        EXPECT_TRUE(out.contains(QLatin1String(frames))) << asset << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("AFTER 0"))) << asset << out.toStdString();
    }
}

TEST(MediaLibrary, AMissingEntryIsTheUsersError) {
    try {
        mediaLibrarySymbol("melodrift_no_such_entry");
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The audio and video tools could not be loaded."));
    }
}

}  // namespace
}  // namespace md
