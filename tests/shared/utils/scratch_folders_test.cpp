// Scratch folders go when the application quits; the leftovers of killed
// runs go on a later start, and nothing else under the temporary folder does.
#include "shared/utils/scratch_folders.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/test_support.h"

namespace md {
namespace {

void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// The id of a process that has just ended (and been reaped).
qint64 endedPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    if (child < 0) return 0;
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(ScratchFolders, FoldersMadeHereGoAtQuitEvenWhenTheirStepNeverEnded) {
    QTemporaryDir root;
    test::EnvValue tmp("TMPDIR", QFile::encodeName(root.path()));
    const QString audio = makeScratchFolder(QStringLiteral("audio"));
    auto* leaked = new ScratchFolder(QStringLiteral("crop"));  // like a step that never ended
    ASSERT_FALSE(audio.isEmpty());
    ASSERT_TRUE(leaked->isValid());
    EXPECT_TRUE(QFileInfo(audio).fileName().startsWith(
        QStringLiteral("melodrift-audio-%1-").arg(qint64(::getpid()))));
    EXPECT_EQ(QFileInfo(audio).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    touch(audio + "/recording.m4a");
    QString finished;
    {
        ScratchFolder step(QStringLiteral("crop"));
        touch(step.filePath("page.jpg"));
        finished = step.path();
        EXPECT_TRUE(QFileInfo::exists(finished));
    }
    EXPECT_FALSE(QFileInfo::exists(finished)) << "a finished step removes its folder";
    removeScratchFoldersNow();  // what quitting runs
    EXPECT_FALSE(QFileInfo::exists(audio));
    EXPECT_FALSE(QFileInfo::exists(leaked->path()));
    EXPECT_TRUE(QDir(root.path()).isEmpty());
    delete leaked;
}

TEST(ScratchFolders, OnlyOwnLeftoversOfEndedProcessesAreRemovedAndLinksAreNotFollowed) {
    const qint64 dead = endedPid();
    ASSERT_GT(dead, 0);
    QTemporaryDir root;
    QTemporaryDir outside;
    touch(outside.filePath("keep.txt"));
    const QDir dir(root.path());
    const QString deadAudio = dir.filePath(QStringLiteral("melodrift-audio-%1-AbC123").arg(dead));
    const QString deadCrop = dir.filePath(QStringLiteral("melodrift-crop-%1-xYz789").arg(dead));
    const QString running =
        dir.filePath(QStringLiteral("melodrift-audio-%1-live00").arg(::getpid()));
    const QString init = dir.filePath(QStringLiteral("melodrift-crop-1-init00"));
    const QString legacy = dir.filePath(QStringLiteral("melodrift-audio-Q1w2E3"));
    const QString export_ = dir.filePath(QStringLiteral("melodrift-export-%1-aaaaaa").arg(dead));
    const QString other = dir.filePath(QStringLiteral("notes-audio-%1-aaaaaa").arg(dead));
    for (const QString& d : {deadAudio, deadCrop, running, init, legacy, export_, other})
        ASSERT_TRUE(QDir().mkpath(d));
    touch(deadAudio + "/clip.m4a");
    // A link inside a leftover: removed as a link, its target untouched.
    ASSERT_TRUE(QFile::link(outside.path(), deadAudio + "/link"));
    ASSERT_TRUE(QFile::link(outside.filePath("keep.txt"), deadCrop + "/file-link"));
    // A link that carries a leftover's name: never followed into.
    const QString linkNamed = dir.filePath(QStringLiteral("melodrift-audio-%1-link00").arg(dead));
    ASSERT_TRUE(QFile::link(outside.path(), linkNamed));
    // A file that carries a leftover's name.
    const QString fileNamed = dir.filePath(QStringLiteral("melodrift-crop-%1-file00").arg(dead));
    touch(fileNamed);
    // Someone else's folder (only root can make one here).
    const QString foreign = dir.filePath(QStringLiteral("melodrift-crop-%1-other0").arg(dead));
    const bool canChown = ::geteuid() == 0;
    if (canChown) {
        ASSERT_TRUE(QDir().mkpath(foreign));
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    }

    test::LogCapture logs;
    EXPECT_EQ(removeStaleScratchFolders(root.path()), 2);
    EXPECT_FALSE(QFileInfo::exists(deadAudio));
    EXPECT_FALSE(QFileInfo::exists(deadCrop));
    for (const QString& kept : {running, init, legacy, export_, other, fileNamed})
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
    EXPECT_TRUE(QFileInfo(linkNamed).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("keep.txt")));
    if (canChown) EXPECT_TRUE(QFileInfo::exists(foreign));
    EXPECT_TRUE(logs.lines().contains("[Temp] removed a leftover folder: " + deadAudio))
        << logs.joined().toStdString();
}

}  // namespace
}  // namespace md
