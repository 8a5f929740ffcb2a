// Diagnostic lines in the "[Component] message" style. Every line goes to
// stderr and to any sinks added (tests capture lines through a sink). Never
// pass a secret (token, password, key) into a log line.
#pragma once
#include <QString>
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
// Writes a line exactly as given (for lines whose text is fixed elsewhere).
void writeRaw(const QString& line);
int addSink(Sink sink);
void removeSink(int id);
// Silences stderr output (sinks still receive lines); used by noisy tests.
void setQuiet(bool quiet);
}  // namespace log

}  // namespace md
