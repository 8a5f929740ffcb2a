// Real Melodrift processes: a second start hands its file to the first and
// exits 0, also while the first is stopped; hostile settings files and an
// unusable runtime folder do not stop a start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "support/test_support.h"

namespace md::host {
namespace {

// The program is expected in the folder above the one that holds this test binary.
QString program() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../melodrift");
}

// One private home and runtime folder shared by the programs of a test.
class Programs : public ::testing::Test {
protected:
    // These variables send the program's files to temporary folders, so a run neither meets an
    // instance the user already has open nor touches that user's settings. QTemporaryDir makes
    // folders that only their owner can enter, as the runtime folder has to be. The offscreen
    // platform needs no display.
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
        // A test that failed between SIGSTOP and SIGCONT leaves its program stopped, so each one
        // is resumed before it is killed and waited for.
        for (auto& p : running_) {
            ::kill(pid_t(p->processId()), SIGCONT);
            p->kill();
            p->waitForFinished(5000);
        }
    }
    QProcess& start(const QStringList& args) {
        // The vector holds pointers so that the references handed out by earlier calls stay valid
        // when a later start makes it grow.
        running_.push_back(std::make_unique<QProcess>());
        QProcess& p = *running_.back();
        p.setProcessEnvironment(env_);
        p.setProcessChannelMode(QProcess::MergedChannels);
        // Relative arguments are resolved against this folder, which is why the tests expect
        // other.mxl to be opened as a path inside runtime_.
        p.setWorkingDirectory(runtime_.path());
        p.start(program(), args);
        // A fatal assertion cannot be used in a function that returns a value, so a failed start
        // is recorded and the test goes on.
        EXPECT_TRUE(p.waitForStarted(5000));
        return p;
    }
    // Waits for a line of the process's output; keeps what it read.
    bool waitForOutput(QProcess& p, QByteArray& out, const QByteArray& fragment,
                       int timeoutMs = 30000) {
        return test::waitUntil(
            [&] {
                // The search covers all the output gathered so far, so a fragment split over two
                // reads is found, and so is one that came during an earlier wait. A line expected
                // for a second time therefore has to be counted instead.
                out += p.readAll();
                return out.contains(fragment);
            },
            timeoutMs);
    }
    // Where the socket lies when the runtime folder is accepted; the tests take its appearance as
    // the sign that the first program is up.
    QString socketPath() const {
        return runtime_.filePath(QStringLiteral("melodrift-single-instance"));
    }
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
        // Output is collected during this wait too, because the line about some.musicxml may come
        // now and is looked for only at the end.
        out += first.readAll();
        return QFileInfo::exists(socketPath());
    }, 15000)) << out.constData();

    QProcess& second = start({QStringLiteral("other.mxl")});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(
        waitForOutput(first, out, openedLine(runtime_.filePath(QStringLiteral("other.mxl")))))
        << out.constData();
    EXPECT_TRUE(out.contains(openedLine(runtime_.filePath(QStringLiteral("some.musicxml")))));
}

TEST_F(Programs, AStoppedFirstInstanceKeepsItsSocketAndGetsTheFileWhenItResumes) {
    QProcess& first = start({});
    QByteArray out;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            out += first.readAll();
            return QFileInfo::exists(socketPath());
        },
        15000))
        << out.constData();
    // The inode number identifies the socket file. Had the second start deleted it and bound a new
    // one at the same path, the path would still exist, and only this number could tell.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(socketPath()).constData(), &before), 0);

    ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);
    QProcess& second = start({QStringLiteral("while-stopped.musicxml")});
    // Longer than any answer time-out a start might have had.
    EXPECT_FALSE(second.waitForFinished(5000));
    // The second program neither gave up nor went on alone; it is still waiting for the stopped
    // one.
    EXPECT_EQ(second.state(), QProcess::Running);
    struct stat during {};
    ASSERT_EQ(::stat(QFile::encodeName(socketPath()).constData(), &during), 0);
    EXPECT_EQ(during.st_ino, before.st_ino);  // not removed, not replaced

    ASSERT_EQ(::kill(pid_t(first.processId()), SIGCONT), 0);
    ASSERT_TRUE(second.waitForFinished(30000));
    const QByteArray secondOut = second.readAll();
    EXPECT_EQ(second.exitCode(), 0) << secondOut.constData();
    EXPECT_FALSE(secondOut.contains("single instance unavailable")) << secondOut.constData();
    EXPECT_TRUE(waitForOutput(
        first, out, openedLine(runtime_.filePath(QStringLiteral("while-stopped.musicxml")))))
        << out.constData();
}

TEST_F(Programs, AnUnusableRuntimeFolderGivesAPrivateFolderOfOurOwn) {
    ::chmod(QFile::encodeName(runtime_.path()).constData(), 0755);  // like a shared /tmp
    // The fallback folder lies under TMPDIR and carries the user id, so for uid 1000 it is
    // melodrift-1000.
    const QString own = temp_.filePath(QStringLiteral("melodrift-%1").arg(::getuid()));
    QProcess& first = start({});
    QByteArray out;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            out += first.readAll();
            return QFileInfo::exists(own + QStringLiteral("/melodrift-single-instance"));
        },
        15000))
        << out.constData();
    EXPECT_FALSE(QFileInfo::exists(socketPath()));
    // Qt's permission bits are hexadecimal digits, not the octal mode: 0x0070 is the group and
    // 0x0007 the others. Mode 0700 gives 0 here, while 0755 would give 0x0055.
    EXPECT_EQ(QFileInfo(own).permissions() & 0x0077, 0);

    // With the same environment the second start must arrive at the same fallback folder, or the
    // two would never meet.
    QProcess& second = start({QStringLiteral("via-private.xml")});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(
        waitForOutput(first, out, openedLine(runtime_.filePath(QStringLiteral("via-private.xml")))))
        << out.constData();
}

// Renderer processes of the web engine under a program: started by it
// directly, or forked by its zygote (they keep the zygote's command line).
QList<pid_t> renderersUnder(pid_t root) {
    auto parentOf = [](pid_t pid) -> pid_t {
        const QByteArray stat = test::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        // The program name stands in parentheses and may itself hold blanks or a closing one, so
        // the split begins after the last. From "42 (a) b) S 7" the rest is "S 7", and field 1 is
        // the parent, 7. Text without a parenthesis gives 0, which matches no program.
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0) return 0;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        return fields.size() > 1 ? pid_t(fields[1].toInt()) : 0;
    };
    auto hasType = [](pid_t pid, const char* type) {
        return test::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid))
            .contains(QByteArray("--type=") + type);
    };
    QList<pid_t> out;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number) continue;
        const pid_t parent = parentOf(pid);
        const bool direct = hasType(pid, "renderer") && parent == root;
        // A zygote started by the program itself is not counted, since its parent is the program
        // and not another zygote. Only the generation below it is taken.
        const bool forked = hasType(pid, "zygote") && hasType(parent, "zygote") &&
                            parentOf(parent) == root;
        if (direct || forked) out.append(pid);
    }
    return out;
}

TEST_F(Programs, AKilledPageRendererIsReplacedByANewPageAndTheNextScoreLoads) {
    auto writeScore = [&](const QString& name, const QByteArray& title) {
        QFile f(runtime_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "<?xml version=\"1.0\"?><score-partwise "
            "version=\"4.0\"><work><work-title>" +
            title +
            "</work-title>"
            "</work><part-list><score-part "
            "id=\"P1\"><part-name>P</part-name></score-part></part-list>"
            "<part id=\"P1\"><measure "
            "number=\"1\"><attributes><divisions>1</divisions></attributes>"
            "<note><pitch><step>C</step><octave>4</octave></pitch><duration>4</"
            "duration><type>whole</type>"
            "</note></measure></part></score-partwise>");
    };
    writeScore(QStringLiteral("a.musicxml"), "First");
    writeScore(QStringLiteral("b.musicxml"), "Second");
    QProcess& first = start({QStringLiteral("a.musicxml")});
    QByteArray out;
    ASSERT_TRUE(waitForOutput(first, out, "[ScoreViewer] Score sheet loaded in:", 90000))
        << out.constData();
    const pid_t root = pid_t(first.processId());
    const QList<pid_t> renderers = renderersUnder(root);
    ASSERT_FALSE(renderers.isEmpty());
    for (pid_t pid : renderers) ::kill(pid, SIGKILL);
    ASSERT_TRUE(waitForOutput(first, out, "[WebView] the score page's renderer ended"))
        << out.constData();
    // The page is made anew in a renderer of its own; the program lives on.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            // Only a process id that was not there before the kill proves a new renderer.
            for (pid_t pid : renderersUnder(root))
                if (!renderers.contains(pid)) return true;
            return false;
        },
        30000));
    EXPECT_EQ(first.state(), QProcess::Running);
    // The score it was drawing waits for a retry; a handed-over one loads.
    ASSERT_TRUE(waitForOutput(first, out, "[ScoreViewer] the score that ended the page waits"))
        << out.constData();
    // The line for the first score is already in the output, so the second load shows only as a
    // higher count. The count is taken before the second start, or a quick load could be missed.
    const qsizetype loads = out.count("[ScoreViewer] Score sheet loaded in:");
    QProcess& second = start({QStringLiteral("b.musicxml")});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(test::waitUntil(
        [&] {
            out += first.readAll();
            return out.count("[ScoreViewer] Score sheet loaded in:") > loads;
        },
        60000))
        << out.constData();
}

TEST_F(Programs, HostileSettingsFilesDoNotStopTheStart) {
    // Opening a FIFO for reading blocks until somebody writes, and /dev/zero never comes to an
    // end; a program that simply read its settings would hang on either.
    const QString fifo = temp_.filePath(QStringLiteral("settings.json"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& settings : {fifo, QStringLiteral("/dev/zero")}) {
        env_.insert(QStringLiteral("MELODRIFT_CLOUD_CONFIG"), settings);
        QProcess& p = start({});
        QByteArray out;
        EXPECT_TRUE(waitForOutput(
            p, out, "[Settings] settings not read: Not a regular file: " + settings.toUtf8()))
            << out.constData();
        // Start-up goes on to the step after the root view's first frame.
        EXPECT_TRUE(waitForOutput(p, out, "[Melodrift] markLibraryReady")) << out.constData();
        // Both rounds share one runtime folder, so this program has to be gone before the next
        // starts; otherwise the next would hand over to it and exit.
        p.kill();
        p.waitForFinished(5000);
    }
}

}  // namespace
}  // namespace md::host
