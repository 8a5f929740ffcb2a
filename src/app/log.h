// Diagnostic lines in the "[Component] message" style. Every line goes to
// stderr and to any sinks added (tests capture lines through a sink). Never
// pass a secret (token, password, key) into a log line.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>

namespace md {

class Logger {
public:
    explicit Logger(QString component) : component_(std::move(component)) {}
    void info(const QString& message) const;
    void warn(const QString& message) const;
    const QString& component() const { return component_; }

private:
    QString component_;
};

namespace log {
using Sink = std::function<void(const QString& line)>;
// Writes "[component] message" as one line.
void write(const QString& component, const QString& message);
// Writes a line as given (for lines whose text is fixed elsewhere). Control
// characters are written escaped ("\n", "\x1b"), so a value such as a file
// name can never start a line of its own.
void writeRaw(const QString& line);
// The text with its control characters escaped, as writeRaw writes it.
QString escapeControls(const QString& text);
// ["a", "b", ... and 990 more]: at most `shown` items of a long list.
QString quotedList(const QStringList& items, int shown = 10);
int addSink(Sink sink);
void removeSink(int id);
// Silences stderr output (sinks still receive lines); used by noisy tests.
void setQuiet(bool quiet);
}  // namespace log

}  // namespace md
