/*
 * Implements the shared helpers: a wait that keeps events flowing, a log sink tied to an object's
 * life, and access to fixture files under a folder fixed at build time.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "core/log.h"

namespace md::test {

bool waitUntil(const std::function<bool()>& pred, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so a timeout of 0 still checks it once.
    while (!pred()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; the sleep keeps the loop from
        // spinning.
        QThread::msleep(1);
    }
    return true;
}

LogCapture::LogCapture() {
    // The sink holds `this`, so the destructor must remove it before lines_ goes away.
    id_ = log::addSink([this](const QString& line) { lines_.append(line); });
}
LogCapture::~LogCapture() { log::removeSink(id_); }

bool LogCapture::contains(const QString& fragment) const {
    for (const auto& l : lines_)
        if (l.contains(fragment)) return true;
    return false;
}

QString testsDir() {
    return QStringLiteral(MELODRIFT_TESTS_DIR);
}
QString testDataPath(const QString& relative) {
    return testsDir() + QStringLiteral("/data/") + relative;
}
QString publicTestDataPath(const QString& relative) {
    const QString path = testDataPath(QStringLiteral("public/") + relative);
    // A missing file would otherwise read as empty and pass some tests vacuously.
    if (!QFileInfo::exists(path)) ADD_FAILURE() << "missing test file " << path.toStdString();
    return path;
}
QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

}  // namespace md::test
