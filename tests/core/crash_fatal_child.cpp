// Child process of the crash-report tests: attaches the local crash-report
// sink in the folder given as argument, sets a custom key, then dies of a Qt
// fatal message.
#include <QCoreApplication>

#include "core/crashlytics.h"
#include "core/crashlytics_local_sink.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    md::Crashlytics::instance().attach(
        std::make_shared<md::LocalCrashReportSink>(QString::fromLocal8Bit(argv[1])));
    md::Crashlytics::instance().setCustomKey(QStringLiteral("screen"), QStringLiteral("/score"));
    md::Crashlytics::instance().setUserIdentifier(QStringLiteral("uid-7"));
    qFatal("renderer lost its context");
    return 0;
}
