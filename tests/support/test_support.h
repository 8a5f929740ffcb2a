// Helpers shared by the tests: running tasks to completion, capturing log
// lines, temporary folders and paths of the fixture files.
#pragma once
#include <signal.h>
#include <sys/resource.h>

#include <QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>

namespace md::test {

namespace detail {
template <class T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>& out, std::exception_ptr& error,
                      QEventLoop& loop) {
    try {
        out.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    loop.quit();
}
inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr& error, bool& done,
                                 QEventLoop& loop) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
}  // namespace detail

// Runs the event loop until the task completes; rethrows its exception.
// (QCoro::waitFor never returns when the task throws.)
template <class T>
T run(QCoro::Task<T>&& task) {
    QEventLoop loop;
    std::optional<T> out;
    std::exception_ptr error;
    auto runner = detail::capture<T>(std::move(task), out, error, loop);
    if (!out && !error) loop.exec();
    if (error) std::rethrow_exception(error);
    return std::move(*out);
}
inline void run(QCoro::Task<>&& task) {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::captureVoid(std::move(task), error, done, loop);
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
}

// Runs the event loop until pred() holds or the timeout passes.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

// Collects every log line written while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const QStringList& lines() const { return lines_; }
    bool contains(const QString& fragment) const;
    QString joined() const { return lines_.join(QLatin1Char('\n')); }

private:
    int id_;
    QStringList lines_;
};

// Opens the process-wide store in a temporary folder (once per test program)
// for tests of screens that read and write preferences.
void openTestStore();

// Sets an environment variable for the life of the object.
class EnvValue {
public:
    EnvValue(const char* name, const QByteArray& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~EnvValue() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

// Appends beyond a file-size limit fail with EFBIG while it lives (the
// signal is ignored): a full disk for every file of the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit r = old_;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    sighandler_t oldHandler_;
};

// The tests/ folder of the source tree (compile caching makes __FILE__ relative).
QString testsDir();
QString testDataPath(const QString& relative);        // tests/data/...
QString publicTestDataPath(const QString& relative);  // tests/data/public/...
QByteArray readFile(const QString& path);

}  // namespace md::test
