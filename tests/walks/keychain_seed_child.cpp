// Keeps the text read from stdin in the system keychain under key argv[1],
// as the program's own keychain store writes it, then prints "OK" (or
// "FAIL <why>"). A walk runs it against its private keyring, so the program
// starts as a user who signed in on an earlier run.
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

#include "core/async.h"
#include "core/cloud/keychain_secret_store.h"

namespace {
md::Task<> keep(QString key, QString value) {
    try {
        md::KeychainSecretStore store;
        auto writing = store.write(key, value);
        co_await std::move(writing);
        std::fputs("OK\n", stdout);
    } catch (const std::exception& e) {
        std::fprintf(stdout, "FAIL %s\n", e.what());
    }
    std::fflush(stdout);
    QCoreApplication::exit(0);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) return 2;
    const QString value = QString::fromUtf8(in.readAll());
    const QString key = QString::fromLocal8Bit(argv[1]);
    QTimer::singleShot(0, [key, value] { md::fireAndForget(keep(key, value), "KeychainSeed"); });
    return app.exec();
}
