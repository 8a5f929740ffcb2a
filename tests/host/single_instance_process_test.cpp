// Two real Melodrift processes: the second hands its file to the first and
// exits 0.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "support/test_support.h"

namespace md::host {
namespace {

TEST(SingleInstanceProcess, SecondLaunchHandsOverAndExitsZero) {
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../melodrift");
    if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "melodrift is not built";
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.setWorkingDirectory(runtime.path());
    first.start(program, {QStringLiteral("some.musicxml")});
    ASSERT_TRUE(first.waitForStarted(5000));
    QByteArray out;
    ASSERT_TRUE(test::waitUntil([&] {
        out += first.readAll();
        return QFileInfo::exists(runtime.filePath(QStringLiteral("melodrift-single-instance")));
    }, 15000)) << out.constData();

    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(runtime.path());
    second.start(program, {QStringLiteral("other.mxl")});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    const QByteArray expected = "[Melodrift] openFiles: 1 file(s): [\"" +
                                runtime.filePath(QStringLiteral("other.mxl")).toUtf8() + "\"]";
    EXPECT_TRUE(test::waitUntil([&] {
        out += first.readAll();
        return out.contains(expected);
    }, 10000)) << out.constData();
    EXPECT_TRUE(out.contains("[Melodrift] openFiles: 1 file(s): [\"" +
                             runtime.filePath(QStringLiteral("some.musicxml")).toUtf8() + "\"]"));
    first.kill();
    first.waitForFinished(5000);
}

}  // namespace
}  // namespace md::host
