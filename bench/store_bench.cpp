// The box store against SQLite on the same workload: N score records of
// about 20 KB MusicXML each, for N = 1,000 and 10,000. Reports the time to
// open (and load everything), durable puts per second one at a time and in
// one event-loop burst, and compaction, with ratios against SQLite (WAL,
// synchronous=FULL, one transaction per put) measured in the same run, and
// for reference what one durable 20 KB write costs on the disk by itself.
// Usage: store_bench [folder]   (default: a temporary folder under /var/tmp,
// so the files live on a real disk and every sync reaches it)
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cstdio>
#include <map>

#include "core/async.h"
#include "hive/box.h"
#include "hive/box_frame.h"

namespace {
using namespace md;

template <class T>
T run(Task<T> task) {
    QEventLoop loop;
    std::optional<T> out;
    // Named, so that what the coroutine captures outlives it.
    const auto runnerBody = [&]() -> Task<> {
        out.emplace(co_await std::move(task));
        loop.quit();
    };
    auto runner = runnerBody();
    if (!out) loop.exec();
    return std::move(*out);
}
void runVoid(Task<> task) {
    QEventLoop loop;
    bool done = false;
    // Named, so that what the coroutine captures outlives it.
    const auto runnerBody = [&]() -> Task<> {
        co_await std::move(task);
        done = true;
        loop.quit();
    };
    auto runner = runnerBody();
    if (!done) loop.exec();
}
Task<> awaitCommit(BoxCommit c) { co_await c; }

std::string musicXml(int i) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">\n"
        "<work><work-title>Study " + std::to_string(i) + "</work-title></work>\n<part id=\"P1\">\n";
    for (int m = 1; xml.size() < 20000; ++m)
        xml += "<measure number=\"" + std::to_string(m) +
               "\"><note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration>"
               "<type>quarter</type></note></measure>\n";
    return xml + "</part>\n</score-partwise>\n";
}

BoxValue record(int i) {
    BoxValue r = BoxValue::map();
    r.set("musicXml", BoxValue::text(musicXml(i)));
    r.set("title", BoxValue::text("Study " + std::to_string(i)));
    r.set("imageHash", BoxValue::text("import_" + std::to_string(i)));
    r.set("savedAt", BoxValue::integer(1700000000000LL + i));
    r.set("tags", BoxValue::textList({}));
    return r;
}
std::string key(int i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-0000-4000-8000-%012d", i, i);
    return buf;
}

struct Result {
    double openSeconds = 0, openBytes = 0, singlePerSec = 0, burstPerSec = 0, compactSeconds = 0;
};

double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

Result benchStore(const QString& dir, int n, int singles) {
    QThreadPool pool;
    Result r;
    auto box = run(Box::open(dir, "bench", &pool));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < singles; ++i) runVoid(awaitCommit(box->put(BoxKey::ofText(key(i)), record(i))));
    r.singlePerSec = singles / seconds(t);
    t.restart();
    std::vector<BoxCommit> commits;
    for (int i = singles; i < n; ++i) commits.push_back(box->put(BoxKey::ofText(key(i)), record(i)));
    for (auto& c : commits) runVoid(awaitCommit(c));
    r.burstPerSec = (n - singles) / seconds(t);
    box->close();
    box.reset();

    // Best of three, so the figure is the parse and not the disk.
    r.openSeconds = 1e9;
    for (int i = 0; i < 3; ++i) {
        if (box) box->close();
        box.reset();
        t.restart();
        box = run(Box::open(dir, "bench", &pool));
        r.openSeconds = std::min(r.openSeconds, seconds(t));
    }
    r.openBytes = double(box->logEnd());
    if (int(box->size()) != n) std::fprintf(stderr, "store lost entries!\n");

    // Overwrite a third, then compact.
    std::vector<BoxCommit> overwrites;
    for (int i = 0; i < n; i += 3) overwrites.push_back(box->put(BoxKey::ofText(key(i)), record(i + 1)));
    runVoid(awaitCommit(box->whenIdle()));
    t.restart();
    runVoid(awaitCommit(box->compact()));
    r.compactSeconds = seconds(t);
    box->close();
    return r;
}

// What one durable 20 KB write costs on this disk by itself: appended into
// fresh blocks, appended into blocks reserved past the end (the file's size
// unchanged, as the store does), and written over blocks already in place.
// Interleaved rounds, so a busy disk weighs on all three alike.
struct RawRates {
    double fresh = 0, reserved = 0, inPlace = 0;
};

RawRates rawSyncRates(const QString& dir, int writes) {
    const size_t size = 20500;
    const std::string block(size, 'x');
    int fds[3];
    uint64_t pos[3] = {0, 0, 0};
    double spent[3] = {0, 0, 0};
    for (int m = 0; m < 3; ++m) {
        const QByteArray path = (dir + "/raw" + QString::number(m)).toLocal8Bit();
        fds[m] = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    for (int i = 0; i < writes; ++i)
        if (::pwrite(fds[2], block.data(), size, off_t(uint64_t(i) * size)) < 0)
            std::perror("pwrite");
    ::fsync(fds[2]);
    ::fallocate(fds[1], FALLOC_FL_KEEP_SIZE, 0, off_t(uint64_t(writes) * size));
    QElapsedTimer t;
    for (int done = 0; done < writes; done += 10) {
        for (int m = 0; m < 3; ++m) {
            t.restart();
            for (int i = 0; i < 10; ++i) {
                if (::pwrite(fds[m], block.data(), size, off_t(pos[m])) < 0 ||
                    ::fdatasync(fds[m]) != 0)
                    std::perror("raw write");
                pos[m] += size;
            }
            spent[m] += seconds(t);
        }
    }
    for (int fd : fds) ::close(fd);
    const int total = (writes + 9) / 10 * 10;
    return RawRates{total / spent[0], total / spent[1], total / spent[2]};
}

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

Result benchSqlite(const QString& dir, int n, int singles) {
    Result r;
    const QByteArray path = (dir + "/bench.sqlite").toLocal8Bit();
    sqlite3* db = nullptr;
    auto openDb = [&] {
        check(sqlite3_open(path.constData(), &db), db, "open");
        check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr), db, "pragma");
    };
    openDb();
    check(sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS box (k TEXT PRIMARY KEY, v BLOB)", nullptr, nullptr, nullptr), db, "create");
    sqlite3_stmt* put = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO box (k, v) VALUES (?, ?)", -1, &put, nullptr), db, "prepare");
    auto putOne = [&](int i, int content) {
        std::string value;
        encodeValue(record(content), value);
        const std::string k = key(i);
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
        sqlite3_bind_text(put, 1, k.data(), int(k.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(put, 2, value.data(), int(value.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(put), db, "insert");
        sqlite3_reset(put);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    };
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < singles; ++i) putOne(i, i);
    r.singlePerSec = singles / seconds(t);
    t.restart();
    for (int i = singles; i < n; ++i) putOne(i, i);
    r.burstPerSec = (n - singles) / seconds(t);
    sqlite3_finalize(put);
    sqlite3_close(db);

    // Opening means having every value in memory, as the store does.
    t.restart();
    openDb();
    std::map<std::string, std::string> all;
    sqlite3_stmt* scan = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT k, v FROM box", -1, &scan, nullptr), db, "select");
    double bytes = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) {
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(scan, 0));
        const auto* v = static_cast<const char*>(sqlite3_column_blob(scan, 1));
        const int len = sqlite3_column_bytes(scan, 1);
        bytes += len;
        all.emplace(k, std::string(v, size_t(len)));
    }
    sqlite3_finalize(scan);
    r.openSeconds = seconds(t);
    r.openBytes = bytes;

    check(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO box (k, v) VALUES (?, ?)", -1, &put, nullptr), db, "prepare");
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    for (int i = 0; i < n; i += 3) {
        std::string value;
        encodeValue(record(i + 1), value);
        const std::string k = key(i);
        sqlite3_bind_text(put, 1, k.data(), int(k.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(put, 2, value.data(), int(value.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(put), db, "insert");
        sqlite3_reset(put);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_finalize(put);
    t.restart();
    check(sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr), db, "vacuum");
    r.compactSeconds = seconds(t);
    sqlite3_close(db);
    return r;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/var/tmp");
    std::printf("%-8s %-28s %14s %14s %8s\n", "N", "measure", "store", "sqlite", "ratio");
    for (const int n : {1000, 10000}) {
        // One at a time is fsync-bound: a tenth of the records, the rest in one burst.
        const int singles = n / 10;
        QTemporaryDir storeDir(base + "/store_bench_XXXXXX");
        QTemporaryDir sqliteDir(base + "/store_bench_XXXXXX");
        const Result s = benchStore(storeDir.path(), n, singles);
        const Result q = benchSqlite(sqliteDir.path(), n, singles);
        auto row = [n](const char* what, double a, double b, bool higherIsBetter) {
            std::printf("%-8d %-28s %14.1f %14.1f %7.2fx\n", n, what, a, b, higherIsBetter ? a / b : b / a);
        };
        row("open ms", s.openSeconds * 1e3, q.openSeconds * 1e3, false);
        std::printf("%-8d %-28s %14.2f %14.2f\n", n, "open GB/s", s.openBytes / s.openSeconds / 1e9,
                    q.openBytes / q.openSeconds / 1e9);
        row("durable puts/s, one by one", s.singlePerSec, q.singlePerSec, true);
        row("durable puts/s, burst", s.burstPerSec, q.burstPerSec, true);
        row("compaction ms", s.compactSeconds * 1e3, q.compactSeconds * 1e3, false);
    }
    {
        QTemporaryDir rawDir(base + "/store_bench_XXXXXX");
        const RawRates raw = rawSyncRates(rawDir.path(), 300);
        std::printf("%-8s %-28s %14.1f %14s %7.2fx\n", "raw", "syncs/s, fresh blocks", raw.fresh,
                    "", 1.0);
        std::printf("%-8s %-28s %14.1f %14s %7.2fx\n", "raw", "syncs/s, reserved blocks",
                    raw.reserved, "", raw.reserved / raw.fresh);
        std::printf("%-8s %-28s %14.1f %14s %7.2fx\n", "raw", "syncs/s, in place", raw.inPlace, "",
                    raw.inPlace / raw.fresh);
    }
    std::printf(
        "ratio: how many times the store beats SQLite (above 1 is better); raw rows: against fresh "
        "blocks\n");
    std::printf("targets: store open >= 1 GB/s; durable put ratios >= 1\n");
    return 0;
}
