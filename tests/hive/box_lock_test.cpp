// One box, one owner: a box stays open once however its folder is spelled,
// and a program that cannot have it touches none of its files.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>

#include "hive_test_fixture.h"

namespace md {
namespace {

TEST(BoxLock, FolderSpelledAnotherWayIsStillTheOpenBox) {
    test::BoxDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString folder = dir.path() + QStringLiteral("/sub");
    const QString link = dir.path() + QStringLiteral("/link");
    ASSERT_EQ(::symlink(QFile::encodeName(folder).constData(), QFile::encodeName(link).constData()),
              0);

    auto owner = md::test::run(Box::open(folder, QStringLiteral("prefs"), &dir.pool));
    // The first three differ as text alone, but the link has another name altogether and matches
    // only once symlinks are resolved.
    const QString spellings[] = {
        folder + QStringLiteral("/."),
        folder + QStringLiteral("//"),
        dir.path() + QStringLiteral("/sub/../sub"),
        link,
    };
    for (const QString& other : spellings) {
        SCOPED_TRACE(other.toStdString());
        // The name changes case as well, so the folder and the box name must both be reduced to
        // one form before they are compared.
        EXPECT_THROW(md::test::run(Box::open(other, QStringLiteral("PREFS"), &dir.pool)),
                     HiveError);
    }
    // The owner still appends where its log ends, and nothing it acknowledged is lost.
    test::await(owner->put(BoxKey::ofText("a"), BoxValue::text("1")));
    test::await(owner->put(BoxKey::ofText("b"), BoxValue::text("2")));
    // The owner has to let go before the box can be opened again. Reopening through the link then
    // shows that both paths lead to the same files.
    owner->close();
    owner.reset();
    auto reopened = md::test::run(Box::open(link, QStringLiteral("prefs"), &dir.pool));
    EXPECT_EQ(reopened->size(), 2u);
}

struct Holder {
    QProcess proc;
    // The child runs until it is killed, so this must also cover a test that leaves early through
    // a failed ASSERT. Waiting afterwards makes sure it is gone before proc is destroyed.
    ~Holder() {
        if (proc.state() != QProcess::NotRunning) {
            ::kill(pid_t(proc.processId()), SIGKILL);
            proc.waitForFinished();
        }
    }
};

TEST(BoxLock, RefusedOpenLeavesTheOwnersFilesAlone) {
    const QString child = QCoreApplication::applicationDirPath() + "/helpers/box_holder_child";
    ASSERT_TRUE(QFile::exists(child)) << child.toStdString();
    test::BoxDir dir;
    // Declared after dir, so it is destroyed first and the child is dead before dir goes away.
    Holder holder;
    holder.proc.start(child, {dir.path(), QStringLiteral("scans")});
    ASSERT_TRUE(holder.proc.waitForStarted());
    QByteArray out;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // One read may bring part of a line, so output is collected until the newline. A
            // failed open prints a line too, hence the check for "OPEN" afterwards.
            out += holder.proc.readAllStandardOutput();
            return out.contains('\n');
        },
        20000));
    ASSERT_TRUE(out.startsWith("OPEN")) << out.toStdString();

    // The owner is in the middle of a compaction.
    const std::string copy = test::textFrame("k", test::textValueBytes("v"));
    // An open that gets the box deletes a copy found beside the data file as a leftover. Here the
    // copy belongs to a running owner, so the lock must be tested before any such cleanup.
    test::writeAll(dir.file("scans.hivec"), copy);
    try {
        md::test::run(Box::open(dir.path(), QStringLiteral("scans"), &dir.pool));
        FAIL() << "opened a box another program holds";
    } catch (const HiveError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("another program")))
            << e.message().toStdString();
    }
    EXPECT_EQ(test::readAll(dir.file("scans.hivec")).toStdString(), copy);
    // Opening a box writes this file, so a refused open that emptied it on the way would show
    // here.
    EXPECT_EQ(test::readAll(dir.file("scans.lock")), QByteArray("{\"isolated\":false}"));
}

}  // namespace
}  // namespace md
