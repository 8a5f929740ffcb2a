#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include "core/assets.h"
#include "core/errors.h"
#include "core/media_library.h"

namespace md {
namespace {

// The program itself links no ffmpeg: the first decode loads it.
TEST(MediaLibrary, LoadsOnTheFirstDecodeOfAProgramWithoutIt) {
    QProcess child;
    child.setProgram(QCoreApplication::applicationDirPath() + "/helpers/media_decode_child");
    child.setArguments({assetPath(QStringLiteral("assets/audio/metronome_tick.wav"))});
    child.start();
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("BEFORE 0"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("FRAMES "))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("FRAMES 0\n"))) << out.toStdString();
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
