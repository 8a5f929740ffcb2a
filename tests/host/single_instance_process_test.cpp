// Real Melodrift processes: a second start hands its file to the first and
// exits 0, also while the first is stopped; hostile settings files and an
// unusable runtime folder do not stop a start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "support/test_support.h"

namespace md::host {
namespace {

QString program() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../melodrift"); }

// One private home and runtime folder shared by the programs of a test.
class Programs : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo(program()).isExecutable()) GTEST_SKIP() << "melodrift is not built";
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        env_.insert(QStringLiteral("HOME"), home_.path());
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        env_.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
        env_.insert(QStringLiteral("TMPDIR"), temp_.path());
        env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    void TearDown() override {
        for (auto& p : running_) {
            ::kill(pid_t(p->processId()), SIGCONT);
            p->kill();
            p->waitForFinished(5000);
        }
    }
    QProcess& start(const QStringList& args) {
        running_.push_back(std::make_unique<QProcess>());
        QProcess& p = *running_.back();
        p.setProcessEnvironment(env_);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(runtime_.path());
        p.start(program(), args);
        EXPECT_TRUE(p.waitForStarted(5000));
        return p;
    }
    // Waits for a line of the process's output; keeps what it read.
    bool waitForOutput(QProcess& p, QByteArray& out, const QByteArray& fragment, int timeoutMs = 30000) {
        return test::waitUntil([&] {
            out += p.readAll();
            return out.contains(fragment);
        }, timeoutMs);
    }
    QString socketPath() const { return runtime_.filePath(QStringLiteral("melodrift-single-instance")); }
    static QByteArray openedLine(const QString& path) {
        return "[Melodrift] openFiles: 1 file(s): [\"" + path.toUtf8() + "\"]";
    }

    QTemporaryDir runtime_, home_, temp_;
    QProcessEnvironment env_;
    std::vector<std::unique_ptr<QProcess>> running_;
};

TEST_F(Programs, SecondLaunchHandsOverAndExitsZero) {
    QProcess& first = start({QStringLiteral("some.musicxml")});
    QByteArray out;
    ASSERT_TRUE(test::waitUntil([&] {
        out += first.readAll();
        return QFileInfo::exists(socketPath());
    }, 15000)) << out.constData();

    QProcess& second = start({QStringLiteral("other.mxl")});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitForOutput(first, out, openedLine(runtime_.filePath(QStringLiteral("other.mxl")))))
        << out.constData();
    EXPECT_TRUE(out.contains(openedLine(runtime_.filePath(QStringLiteral("some.musicxml")))));
}

TEST_F(Programs, AStoppedFirstInstanceKeepsItsSocketAndGetsTheFileWhenItResumes) {
    QProcess& first = start({});
    QByteArray out;
    ASSERT_TRUE(test::waitUntil([&] {
        out += first.readAll();
        return QFileInfo::exists(socketPath());
    }, 15000)) << out.constData();
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(socketPath()).constData(), &before), 0);

    ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);
    QProcess& second = start({QStringLiteral("while-stopped.musicxml")});
    // Longer than any answer time-out a start might have had.
    EXPECT_FALSE(second.waitForFinished(5000));
    EXPECT_EQ(second.state(), QProcess::Running);
    struct stat during {};
    ASSERT_EQ(::stat(QFile::encodeName(socketPath()).constData(), &during), 0);
    EXPECT_EQ(during.st_ino, before.st_ino);  // not removed, not replaced

    ASSERT_EQ(::kill(pid_t(first.processId()), SIGCONT), 0);
    ASSERT_TRUE(second.waitForFinished(30000));
    const QByteArray secondOut = second.readAll();
    EXPECT_EQ(second.exitCode(), 0) << secondOut.constData();
    EXPECT_FALSE(secondOut.contains("single instance unavailable")) << secondOut.constData();
    EXPECT_TRUE(waitForOutput(first, out, openedLine(runtime_.filePath(QStringLiteral("while-stopped.musicxml")))))
        << out.constData();
}

TEST_F(Programs, AnUnusableRuntimeFolderGivesAPrivateFolderOfOurOwn) {
    ::chmod(QFile::encodeName(runtime_.path()).constData(), 0755);  // like a shared /tmp
    const QString own = temp_.filePath(QStringLiteral("melodrift-%1").arg(::getuid()));
    QProcess& first = start({});
    QByteArray out;
    ASSERT_TRUE(test::waitUntil([&] {
        out += first.readAll();
        return QFileInfo::exists(own + QStringLiteral("/melodrift-single-instance"));
    }, 15000)) << out.constData();
    EXPECT_FALSE(QFileInfo::exists(socketPath()));
    EXPECT_EQ(QFileInfo(own).permissions() & 0x0077, 0);

    QProcess& second = start({QStringLiteral("via-private.xml")});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitForOutput(first, out, openedLine(runtime_.filePath(QStringLiteral("via-private.xml")))))
        << out.constData();
}

TEST_F(Programs, HostileSettingsFilesDoNotStopTheStart) {
    const QString fifo = temp_.filePath(QStringLiteral("settings.json"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& settings : {fifo, QStringLiteral("/dev/zero")}) {
        env_.insert(QStringLiteral("MELODRIFT_CLOUD_CONFIG"), settings);
        QProcess& p = start({});
        QByteArray out;
        EXPECT_TRUE(waitForOutput(p, out, "[Settings] settings not read: Not a regular file: " + settings.toUtf8()))
            << out.constData();
        // Start-up goes on to the step after the root view's first frame.
        EXPECT_TRUE(waitForOutput(p, out, "[Melodrift] markLibraryReady")) << out.constData();
        p.kill();
        p.waitForFinished(5000);
    }
}

}  // namespace
}  // namespace md::host
