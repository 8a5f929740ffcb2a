#include "core/log.h"

#include <QMutex>
#include <cstdio>
#include <map>

namespace md {
namespace {
QMutex& sinkMutex() {
    static QMutex m;
    return m;
}
std::map<int, log::Sink>& sinks() {
    static std::map<int, log::Sink> s;
    return s;
}
bool& quiet() {
    static bool q = false;
    return q;
}
}  // namespace

void Logger::info(const QString& message) const { log::write(component_, message); }
void Logger::warn(const QString& message) const { log::write(component_, message); }

namespace log {
void write(const QString& component, const QString& message) {
    writeRaw(QStringLiteral("[") + component + QStringLiteral("] ") + message);
}

void writeRaw(const QString& line) {
    std::map<int, Sink> copy;
    {
        QMutexLocker lock(&sinkMutex());
        copy = sinks();
    }
    if (!quiet()) {
        const QByteArray bytes = line.toUtf8();
        std::fprintf(stderr, "%s\n", bytes.constData());
    }
    for (auto& [id, sink] : copy) sink(line);
}

int addSink(Sink sink) {
    static int next = 1;
    QMutexLocker lock(&sinkMutex());
    const int id = next++;
    sinks().emplace(id, std::move(sink));
    return id;
}

void removeSink(int id) {
    QMutexLocker lock(&sinkMutex());
    sinks().erase(id);
}

void setQuiet(bool q) { quiet() = q; }
}  // namespace log
}  // namespace md
