// Puts records into box "crash" of the folder given, without end, and prints
// "ACK <key>" for each put whose commit completed. The parent kills it.
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <vector>

#include "core/async.h"
#include "hive/box_store.h"
#include "store_crash_values.h"

namespace {

void ack(const std::string& key) {
    const std::string line = "ACK " + key + "\n";
    // Unbuffered: an acknowledged key must reach the parent before a kill.
    ssize_t left = ssize_t(line.size());
    const char* p = line.data();
    while (left > 0) {
        const ssize_t w = ::write(1, p, size_t(left));
        if (w <= 0) return;
        p += w;
        left -= w;
    }
}

md::Task<> runChild(QString dir, QString round) {
    md::BoxStore store(dir);
    auto opening = store.openBox(QStringLiteral("crash"));
    md::Box* box = co_await std::move(opening);
    QElapsedTimer clock;
    clock.start();
    const std::string prefix = "r" + round.toStdString() + "-";
    for (int i = 0; clock.elapsed() < 20000; ++i) {
        // Bursts of 1 to 4 puts in one turn share one append.
        std::vector<std::pair<std::string, md::BoxCommit>> pending;
        for (int b = 0; b <= i % 4; ++b) {
            const std::string key = prefix + std::to_string(i) + "-" + std::to_string(b);
            auto commit = box->put(md::BoxKey::ofText(key), md::BoxValue::text(md::test::crashValueFor(key)));
            pending.emplace_back(key, commit);
        }
        // Overwrites keep compactions coming.
        box->put(md::BoxKey::ofText("churn-" + std::to_string(i % 16)),
                 md::BoxValue::text(std::string(2000, char('a' + i % 26))));
        for (auto& [key, commit] : pending) {
            co_await commit;
            ack(key);
        }
    }
    QCoreApplication::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    md::fireAndForget(runChild(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2])),
                      "CrashChild");
    return app.exec();
}
