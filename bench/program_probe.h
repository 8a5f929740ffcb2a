// The real program watched as a user feels it: started on the bench's
// display in a fresh home, clicked through the window system and its screen
// read back until it answers, the memory of all its processes sampled, and
// its window thread's hold-ups read from its log (MELODRIFT_STALL_WATCH). Every process here is started by the probe and ended by it.
#pragma once
#include <xcb/xcb.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace bench {

// The screen the program shows, read back through the window system.
class Screen {
public:
    Screen();
    ~Screen();
    bool connected() const { return connection_ != nullptr; }
    // The pixels in `r`, to see when a click changed what it shows.
    QByteArray grab(QRect r);
    // A mapped window named `title` on the root or in a window manager's
    // frame (what `xdotool search --onlyvisible --name` finds), or 0: asked
    // of the server directly, where a search through xdotool takes a
    // process start each time.
    quint32 windowNamed(const QString& title);

private:
    quint32 atom(const char* name);
    xcb_connection_t* connection_ = nullptr;
    quint32 root_ = 0;
};

// Samples the total proportional memory of a process and its descendants
// every 250 ms and keeps the peak, with what each kind held then.
class MemoryWatch {
public:
    explicit MemoryWatch(qint64 root);
    ~MemoryWatch();
    struct Peak {
        double totalMb = 0;
        QString byKind;
    };
    // The peak since the last call.
    Peak take();

private:
    qint64 root_;
    std::thread thread_;
    std::atomic<bool> stop_ = false;
    std::mutex mutex_;
    Peak peak_;
};

// The program built beside the benches.
QString builtProgram();

// The program with one file in a fresh home, its output kept line by line
// with the time each line came.
class ProgramRun {
public:
    ProgramRun(const QString& program, const QString& file,
               const QString& webEngineFlags =
                   QStringLiteral("--ignore-gpu-blocklist --no-sandbox"));
    ~ProgramRun();
    QProcess& process() { return process_; }
    // Quits the program as a user closing it would; startAgain starts it in
    // the same home with no file, so that what it kept is read back.
    void quit();
    bool startAgain();
    QString home() const { return home_.path(); }
    double seconds() const { return double(clock_.nsecsElapsed()) / 1e9; }
    // Reads what the program printed for `ms` milliseconds.
    void pump(int ms);
    // When a line holding `text` came, in seconds from the start.
    std::optional<double> seen(const QString& text) const;
    // Pumps until `text` is seen or `timeoutMs` passed.
    std::optional<double> waitFor(const QString& text, int timeoutMs);
    // The program's visible top-level window named `title`, or 0.
    quint32 findWindow(const QString& title) const;
    // Pumps until that window shows, the program ends or `untilSeconds`
    // from the start passed; the window, or 0.
    quint32 waitForWindow(const QString& title, double untilSeconds = 90);
    // The longest hold-up of the window thread the program logged since the
    // last call (a click that came then waited that long).
    qint64 takeLongestHold();

private:
    QTemporaryDir home_;
    QString program_;
    QProcess windowManager_;
    QProcess process_;
    QElapsedTimer clock_;
    QByteArray pending_;
    std::vector<std::pair<double, QString>> lines_;
    size_t holdsRead_ = 0;
};

// Runs xdotool with `input` (a click, keys); the milliseconds from its start
// until the pixels of `answer` changed, or nothing within `timeoutMs`. The
// figure includes xdotool's own start, about 9 ms.
std::optional<qint64> inputAndWatch(Screen& screen, const QStringList& input, QRect answer,
                                    int timeoutMs);
// Moves the pointer to `at`, and gives the program a moment to see it there.
void moveTo(QPoint at);
// The arguments of a left click where the pointer is (xdotool's own click
// waits 100 ms after the button is up; this one 1 ms).
QStringList click();

// The machine's load averages, as uptime prints them.
QString loadAverages();

}  // namespace bench
