/*
 * Starts a program under a window manager in a fresh home, reads its log, finds its windows, sends
 * it input through xdotool and compares screen pixels to time its answers. A run's log and clock
 * move on one thread: pump is what reads output, and the searches in the log see just the lines
 * pumped so far. Screen talks to the X server over its own connection, apart from any run. Memory
 * is sampled on a separate thread, which shares its peak with the caller under a mutex.
 */
#include "program_probe.h"

#include "process_end.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "fresh_home.h"
#include "process_tree.h"

namespace bench {

Screen::Screen() {
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even when it fails, and that object must be released too. The
    // null left behind is what connected() and the other methods test.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    // The server lists its screens in order and the display name picks one by number, so the
    // iterator steps that many times: none for screen 0.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
    root_ = it.data->root;
}

Screen::~Screen() {
    if (connection_) xcb_disconnect(connection_);
}

// Empty when there is no connection or the server refuses the rectangle, for instance one reaching
// outside the screen. The bytes are copied out before the reply, which the caller owns, is freed.
QByteArray Screen::grab(QRect r) {
    if (!connection_) return {};
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(r.x()), int16_t(r.y()),
                      uint16_t(r.width()), uint16_t(r.height()), ~0u),
        nullptr);
    if (!image) return {};
    const QByteArray pixels(reinterpret_cast<const char*>(xcb_get_image_data(image)),
                            xcb_get_image_data_length(image));
    std::free(image);
    return pixels;
}

// Creates the atom if the server has none of that name; 0 if the request fails. It uses the
// connection unchecked, so callers test that first.
quint32 Screen::atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
    const quint32 a = reply ? reply->atom : 0;
    std::free(reply);
    return a;
}

quint32 Screen::windowNamed(const QString& title) {
    if (!connection_) return 0;
    static const quint32 netName = atom("_NET_WM_NAME");
    static const quint32 utf8 = atom("UTF8_STRING");
    const QByteArray wanted = title.toUtf8();
    // The windows on the root and those inside them (a window manager's
    // frames hold the program's windows), each level asked for at once.
    std::vector<xcb_window_t> level{root_}, windows;
    // The first pass gathers the root's children, the second their children; the root itself is
    // never a candidate. A window that vanished in between gives no reply and is skipped.
    for (int depth = 0; depth < 2; ++depth) {
        std::vector<xcb_query_tree_cookie_t> trees;
        for (xcb_window_t w : level) trees.push_back(xcb_query_tree(connection_, w));
        std::vector<xcb_window_t> next;
        for (xcb_query_tree_cookie_t cookie : trees) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, cookie, nullptr);
            if (!tree) continue;
            const xcb_window_t* children = xcb_query_tree_children(tree);
            next.insert(next.end(), children, children + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
        windows.insert(windows.end(), next.begin(), next.end());
        level = std::move(next);
    }
    struct Asked {
        xcb_get_property_cookie_t netName, name;
        xcb_get_window_attributes_cookie_t attributes;
    };
    std::vector<Asked> asked;
    // All requests go out before the first reply is read, so the wait is about one round trip and
    // not three per window. The length 1024 counts 4-byte units, so up to 4096 bytes of a title
    // are compared.
    for (xcb_window_t w : windows)
        asked.push_back(
            {xcb_get_property(connection_, 0, w, netName, utf8, 0, 1024),
             xcb_get_property(connection_, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 1024),
             xcb_get_window_attributes(connection_, w)});
    const auto named = [&](xcb_get_property_cookie_t cookie) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
        const bool same =
            reply && QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                                xcb_get_property_value_length(reply)) == wanted;
        std::free(reply);
        return same;
    };
    quint32 found = 0;
    // The loop runs on after a match because every reply still has to be collected and freed. The
    // first match wins, and direct children of the root come before windows inside frames.
    for (size_t i = 0; i < windows.size(); ++i) {
        const bool byNetName = named(asked[i].netName);
        const bool byName = named(asked[i].name);
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(connection_, asked[i].attributes, nullptr);
        if (!found && (byNetName || byName) && attributes &&
            attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            found = windows[i];
        std::free(attributes);
    }
    return found;
}

QString builtProgram() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../melodrift");
}

MemoryWatch::MemoryWatch(qint64 root) : root_(root) {
    // Started in the constructor's body, when all members are initialised: the flag, mutex and
    // peak the thread uses are declared after thread_, so starting it in the initialiser list
    // would let it run before they exist.
    thread_ = std::thread([this] {
        while (!stop_) {
            const std::vector<ProcessCost> tree = processTree(root_);
            const double total = totalPssMb(tree);
            if (!tree.empty()) {
                std::lock_guard lock(mutex_);
                // The total and its text are replaced together, so the kinds listed belong to the
                // same sample as the peak.
                if (total > peak_.totalMb) peak_ = {total, pssByKind(tree)};
            }
            QThread::msleep(250);
        }
    });
}

// The thread sees the flag after its current sample and sleep, so this can block for 250 ms or
// more. Destroying a std::thread that is still joinable would end the whole bench.
MemoryWatch::~MemoryWatch() {
    stop_ = true;
    thread_.join();
}

// Leaves a zero peak behind, so the next sample above 0 MB starts the new period.
MemoryWatch::Peak MemoryWatch::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(peak_, Peak{});
}

ProgramRun::ProgramRun(const QString& program, const QString& file,
                       const QString& webEngineFlags)
    : program_(program) {
    // By default Mesa draws WebGL on the display once the GPU blocklist is
    // off, so the hands page draws and is fed as on a desktop with a graphics card.
    QProcessEnvironment env = freshHomeEnvironment(home_, webEngineFlags);
    env.insert(QStringLiteral("MELODRIFT_STALL_WATCH"), QStringLiteral("1"));
    // A window manager places and decorates the window as on a desktop.
    if (!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
        windowManager_.setProcessEnvironment(env);
        windowManager_.setStandardOutputFile(QProcess::nullDevice());
        windowManager_.setStandardErrorFile(QProcess::nullDevice());
        windowManager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        windowManager_.waitForStarted(5000);
        QThread::msleep(500);
    }
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Started just before the program, so times in the log include the process start. Nothing
    // waits here for the start to succeed; callers do that through process().
    clock_.start();
    process_.start(program, {file});
}

void ProgramRun::quit() {
    endProcess(process_, 30000);
}

// The earlier process must have ended, since QProcess won't start while one is running. holdsRead_
// is an index into lines_ and has to be reset along with it; the environment set in the
// constructor still applies.
bool ProgramRun::startAgain() {
    lines_.clear();
    holdsRead_ = 0;
    pending_.clear();
    clock_.restart();
    process_.start(program_, {});
    return process_.waitForStarted(10000);
}

ProgramRun::~ProgramRun() {
    for (QProcess* p : {&process_, &windowManager_}) endProcess(*p, 10000);
}

// Reads at least once, even for 0 ms or a program that has ended, so its last output is still
// picked up. Each wait is 1 to 5 ms: with ms = 20 it is 5 at first and 2 once 18 have passed. A
// line without its newline stays in pending_ for the next call, and a line's time is when it was
// read here.
void ProgramRun::pump(int ms) {
    QElapsedTimer t;
    t.start();
    do {
        process_.waitForReadyRead(std::clamp(ms - int(t.elapsed()), 1, 5));
        pending_ += process_.readAll();
        for (qsizetype nl; (nl = pending_.indexOf('\n')) >= 0;) {
            lines_.emplace_back(seconds(), QString::fromUtf8(pending_.left(nl)));
            // What the program logged, timed, for finding what held it.
            static const bool echo = qEnvironmentVariableIsSet("MELODRIFT_PROBE_ECHO");
            if (echo)
                std::fprintf(stderr, "%8.3f %s\n", lines_.back().first,
                             pending_.left(nl).constData());
            pending_.remove(0, nl + 1);
        }
    } while (t.elapsed() < ms && process_.state() != QProcess::NotRunning);
}

std::optional<double> ProgramRun::seen(const QString& text) const {
    for (const auto& [at, line] : lines_)
        if (line.contains(text)) return at;
    return std::nullopt;
}

// Returns without pumping if the text came earlier, with that first time. The last look catches a
// line read by the final pump, even when the program ended in it.
std::optional<double> ProgramRun::waitFor(const QString& text, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!seen(text) && t.elapsed() < timeoutMs && process_.state() != QProcess::NotRunning)
        pump(20);
    return seen(text);
}

// xdotool takes the name as a regular expression; the anchors keep a longer title that merely
// contains this one from matching. No output splits into one empty item, which converts to 0.
quint32 ProgramRun::findWindow(const QString& title) const {
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--name"), QStringLiteral("^") + title + QLatin1Char('$')});
    search.waitForFinished(5000);
    const QList<QByteArray> ids = search.readAllStandardOutput().trimmed().split('\n');
    return ids.isEmpty() ? 0 : ids.first().trimmed().toUInt();
}

// The limit is on the run's clock, not counted from the call: called at 80 s, the default of 90
// leaves 10 s. A process still starting counts as not running and gives 0 at once, so wait for the
// start first.
quint32 ProgramRun::waitForWindow(const QString& title, double untilSeconds) {
    quint32 window = 0;
    while (!window && seconds() < untilSeconds && process_.state() == QProcess::Running) {
        pump(50);
        window = findWindow(title);
    }
    return window;
}

qint64 ProgramRun::takeLongestHold() {
    static const QString kHeld = QStringLiteral("window thread held for ");
    qint64 longest = 0;
    // holdsRead_ persists between calls, so each line is looked at once. From "window thread held
    // for 120 ms" the text after the phrase is "120 ms", and its first word gives 120.
    for (; holdsRead_ < lines_.size(); ++holdsRead_) {
        const QString& line = lines_[holdsRead_].second;
        const qsizetype at = line.indexOf(kHeld);
        if (at >= 0)
            longest = std::max(longest, line.mid(at + kHeld.size()).section(QLatin1Char(' '), 0, 0)
                                            .toLongLong());
    }
    return longest;
}

void moveTo(QPoint at) {
    // Not --sync: that waits for ever when the pointer is there already.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"),
                                                  QString::number(at.x()), QString::number(at.y())});
    QThread::msleep(50);
}

QStringList click() {
    return {QStringLiteral("click"), QStringLiteral("--delay"), QStringLiteral("1"),
            QStringLiteral("1")};
}

std::optional<qint64> inputAndWatch(Screen& screen, const QStringList& input, QRect answer,
                                    int timeoutMs) {
    // Taken before xdotool starts, or a quick answer could already be in the picture compared
    // against.
    const QByteArray before = screen.grab(answer);
    QElapsedTimer t;
    t.start();
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), input);
    // Watched while xdotool runs: the program may answer before it ends.
    while (t.elapsed() < timeoutMs) {
        if (screen.grab(answer) != before) {
            xdotool.waitForFinished(5000);
            return t.elapsed();
        }
        // Also the pause between two looks while xdotool runs.
        xdotool.waitForFinished(2);
    }
    xdotool.waitForFinished(5000);
    return std::nullopt;
}

QString loadAverages() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    const QList<QByteArray> parts = f.readAll().split(' ');
    return QStringLiteral("%1, %2, %3")
        .arg(QString::fromLatin1(parts.value(0)), QString::fromLatin1(parts.value(1)),
             QString::fromLatin1(parts.value(2)));
}

}  // namespace bench
