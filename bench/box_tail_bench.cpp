// Opening a box whose file ends in a long run of zero bytes (what a crash
// can leave behind), against opening the same box without it, each in a
// process of its own: seconds and peak memory (VmHWM, which counts the
// mapped file's pages too), and the ratios.
// Usage: box_tail_bench [tail MiB = 1024] [records = 1000] [folder]
//   (default folder: a temporary one under /var/tmp, on a real disk)
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/async.h"
#include "hive/box.h"

namespace {
using namespace md;

long peakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// One open in this process: "seconds peak-kB records" on stdout.
int openOnce(const QString& dir) {
    QThreadPool pool;
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    std::shared_ptr<Box> box;
    auto body = [&]() -> Task<> {
        box = co_await Box::open(dir, QStringLiteral("scans"), &pool);
        loop.quit();
    };
    auto runner = body();
    if (!box) loop.exec();
    // Every value read, as the library does when it lists its scores.
    size_t bytes = 0;
    for (const auto& [key, slot] : box->entries()) bytes += slot.value().asString().size();
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    std::printf("%.3f %ld %zu %zu\n", seconds, peakKb(), box->size(), bytes);
    box->close();
    return 0;
}

struct Figures {
    double seconds = 0;
    long peakKb = 0;
    size_t records = 0;
};

Figures openInChild(const char* self, const QString& dir) {
    const std::string cmd = std::string(self) + " --open '" + dir.toStdString() + "'";
    Figures f;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        size_t bytes = 0;
        if (std::fscanf(p, "%lf %ld %zu %zu", &f.seconds, &f.peakKb, &f.records, &bytes) != 4)
            f.peakKb = -1;
        ::pclose(p);
    }
    return f;
}

void writeBox(const QString& dir, int records, qint64 tailBytes) {
    QDir().mkpath(dir);
    QThreadPool pool;
    QEventLoop loop;
    auto body = [&]() -> Task<> {
        auto box = co_await Box::open(dir, QStringLiteral("scans"), &pool);
        for (int i = 0; i < records; ++i)
            box->put(BoxKey::ofText("score-" + std::to_string(i)),
                     BoxValue::text(std::string(20000, char('a' + i % 26))));
        co_await box->whenIdle();
        box->close();
        loop.quit();
    };
    auto runner = body();
    loop.exec();
    QFile data(dir + QStringLiteral("/scans.hive"));
    if (!data.open(QIODevice::Append)) std::abort();
    const QByteArray zeros(1 << 20, '\0');
    for (qint64 done = 0; done < tailBytes; done += zeros.size())
        data.write(zeros.constData(), std::min<qint64>(zeros.size(), tailBytes - done));
    data.close();
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::string(argv[1]) == "--open") return openOnce(QString::fromLocal8Bit(argv[2]));
    const qint64 tailMiB = argc > 1 ? std::atoll(argv[1]) : 1024;
    const int records = argc > 2 ? std::atoi(argv[2]) : 1000;
    QTemporaryDir tmp(argc > 3 ? QString::fromLocal8Bit(argv[3]) + QStringLiteral("/box-tail-XXXXXX")
                               : QStringLiteral("/var/tmp/box-tail-XXXXXX"));
    const QString plain = tmp.path() + QStringLiteral("/plain");
    const QString tailed = tmp.path() + QStringLiteral("/tailed");
    writeBox(plain, records, 0);
    writeBox(tailed, records, tailMiB << 20);
    const Figures a = openInChild(argv[0], plain);
    const Figures b = openInChild(argv[0], tailed);
    std::printf("box of %d records of 20 KB\n", records);
    std::printf("  without tail:        %.3f s, peak %.1f MB, %zu records\n", a.seconds,
                a.peakKb / 1024.0, a.records);
    std::printf("  with %lld MiB of zeros: %.3f s, peak %.1f MB, %zu records\n", tailMiB,
                b.seconds, b.peakKb / 1024.0, b.records);
    std::printf("  extra peak %.1f MB (target at most 64), time ratio %.2f\n",
                (b.peakKb - a.peakKb) / 1024.0, a.seconds > 0 ? b.seconds / a.seconds : 0.0);
    const QStringList aside =
        QDir(tailed).entryList({QStringLiteral("scans.hive.damaged-*")}, QDir::Files);
    std::printf("  set-aside files: %lld; data file now %lld bytes\n", qlonglong(aside.size()),
                qlonglong(QFileInfo(tailed + QStringLiteral("/scans.hive")).size()));
    return b.records == a.records ? 0 : 1;
}
