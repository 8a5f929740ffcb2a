// Opens box argv[2] in folder argv[1], prints "OPEN" once it is open (or
// "FAIL <why>"), and holds it until the parent kills it.
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>

#include "core/async.h"
#include "hive/box_store.h"

namespace {
md::Task<> holdBox(md::BoxStore* store, QString name) {
    try {
        auto opening = store->openBox(name);
        co_await std::move(opening);
        std::fputs("OPEN\n", stdout);
    } catch (const std::exception& e) {
        std::fprintf(stdout, "FAIL %s\n", e.what());
    }
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    md::BoxStore store(QString::fromLocal8Bit(argv[1]));
    md::fireAndForget(holdBox(&store, QString::fromLocal8Bit(argv[2])), "HolderChild");
    return app.exec();
}
