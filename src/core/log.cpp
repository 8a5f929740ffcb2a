/*
 * Formats log lines and hands them to stderr and to the registered sinks. Logger and write() put
 * the component in brackets and go through writeRaw(), which escapes the line once and gives the
 * same text to both outputs. Sinks live in a process-wide map keyed by id and guarded by a mutex.
 * info and warn produce identical lines.
 */
#include "core/log.h"
#include "core/log_values.h"

#include "core/display_text.h"

#include <QMutex>
#include <algorithm>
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

QString escapeControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Bidi and zero-width characters too: they would show a line reversed or hide part of it.
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 ||
                             isHiddenFormatCharacter(u);
        if (!control) {
            out.append(c);
        } else if (u == '\n') {
            out.append(QStringLiteral("\\n"));
        } else if (u == '\r') {
            out.append(QStringLiteral("\\r"));
        } else if (u == '\t') {
            out.append(QStringLiteral("\\t"));
        } else if (u <= 0xFF) {
            // Two hex digits, padded with a zero: U+0007 becomes \x07.
            out.append(QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0')));
        } else {
            out.append(QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0')));
        }
    }
    return out;
}

QString quotedList(const QStringList& items, int shown) {
    QStringList quoted;
    // A negative limit counts as zero. With 12 items and 10 shown, n is 10 and the list ends in
    // "... and 2 more".
    const int n = int(std::min<qsizetype>(items.size(), std::max(shown, 0)));
    for (int i = 0; i < n; ++i) quoted.append(QLatin1Char('"') + items[i] + QLatin1Char('"'));
    if (items.size() > n) quoted.append(QStringLiteral("... and %1 more").arg(items.size() - n));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

void writeRaw(const QString& rawLine) {
    const QString line = escapeControls(rawLine);
    // Sinks are called from a copy with the lock released, so a sink may add or remove sinks
    // without deadlock; one removed in the meantime can still receive this line.
    std::map<int, Sink> copy;
    {
        QMutexLocker lock(&sinkMutex());
        copy = sinks();
    }
    // Quiet mode silences stderr only; the sinks still get the line.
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
