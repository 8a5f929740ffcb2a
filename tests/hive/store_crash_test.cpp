// Crash safety with a real process: a child writes and acknowledges records
// and is killed with SIGKILL at random moments; every acknowledged record
// must be there when the box is opened again.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <set>

#include "hive_test_fixture.h"
#include "store_crash_values.h"

namespace md {
namespace {

TEST(StoreCrash, AcknowledgedRecordsSurviveSigkill) {
    const QString child = QCoreApplication::applicationDirPath() + "/helpers/store_crash_child";
    ASSERT_TRUE(QFile::exists(child)) << child.toStdString();
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE("seed " + std::to_string(seed));
    QRandomGenerator random(seed);

    test::BoxDir dir;
    std::set<std::string> acked;
    for (int round = 0; round < 6; ++round) {
        QProcess proc;
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.start(child, {dir.path(), QString::number(round)});
        ASSERT_TRUE(proc.waitForStarted());
        QByteArray out;
        // Start the clock at the first acknowledgement: a busy machine may
        // take a while to start the child.
        test::waitUntil([&] {
            out += proc.readAllStandardOutput();
            return out.contains("ACK ");
        });
        const int killAfter = int(random.bounded(200));
        QElapsedTimer clock;
        clock.start();
        test::waitUntil([&] {
            out += proc.readAllStandardOutput();
            return clock.elapsed() >= killAfter;
        });
        ::kill(pid_t(proc.processId()), SIGKILL);
        proc.waitForFinished();
        out += proc.readAllStandardOutput();

        // Only whole lines: a line cut by the kill was never acknowledged.
        for (const QByteArray& line : out.split('\n').mid(0, out.count('\n')))
            if (line.startsWith("ACK ")) acked.insert(line.mid(4).toStdString());

        auto box = dir.open(QStringLiteral("crash"));
        for (const auto& key : acked) {
            const BoxValue* v = box->get(key);
            ASSERT_TRUE(v) << "round " << round << ": lost " << key;
            ASSERT_EQ(test::textOf(v), test::crashValueFor(key)) << key;
        }
        box->close();
    }
    EXPECT_GT(acked.size(), 20u) << "the child acknowledged too little to test anything";
}

}  // namespace
}  // namespace md
