// The real program on a private display against scripts/local-server, with a
// JACK server of its own (dummy driver) and a virtual MIDI keyboard on it, for
// tests that walk a user's road through the screens. Every process here is
// started by the fixture and ended by it.
#pragma once
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSaveFile>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "features/practice/data/practice_clock.h"
#include "features/practice/data/training_store.h"
#include "hive/hive_service.h"
#include "host/x_session_fixture.h"
#include "support/jack_test_server.h"

namespace md::test {

inline const QString kWalkPictures = QStringLiteral("/tmp/walks-pictures");

// scripts/local-server on a free port; its environment once it listens.
class LocalServerProcess {
public:
    // Server jobs take `jobSeconds` from their first sight to done.
    // `attack`: one of the stand-in's hostile modes, none when empty.
    explicit LocalServerProcess(double jobSeconds = 2, const QString& attack = {}) {
        process_.setProgram(QStringLiteral("python3"));
        QStringList args{QDir(testsDir()).filePath(QStringLiteral("../scripts/local-server")),
                         QStringLiteral("--job-seconds"), QString::number(jobSeconds),
                         QStringLiteral("--env-file"), envFile()};
        if (!attack.isEmpty()) args << QStringLiteral("--attack") << attack;
        process_.setArguments(args);
        process_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process_.setStandardErrorFile(dir_.filePath(QStringLiteral("requests.log")));
        process_.start();
    }
    ~LocalServerProcess() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    QMap<QString, QString> environment() {
        if (env_.isEmpty() && waitUntil([&] { return QFile::exists(envFile()); }, 30000)) {
            for (const QString& line :
                 QString::fromUtf8(readFile(envFile())).split(QLatin1Char('\n'))) {
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                if (eq > 0) env_.insert(line.left(eq), line.mid(eq + 1));
            }
        }
        return env_;
    }
    // The requests it served, one "[LocalServer] METHOD /path CODE" a line.
    QString requests() const {
        return QString::fromUtf8(readFile(dir_.filePath(QStringLiteral("requests.log"))));
    }

private:
    QString envFile() const { return dir_.filePath(QStringLiteral("env")); }
    QTemporaryDir dir_;
    QProcess process_;
    QMap<QString, QString> env_;
};

// A session bus of its own with a keyring daemon on it, unlocked, keeping its
// keyrings under the walk's home: the program's keychain, for walks of a
// user who signed in on an earlier run. Both processes are ended by it.
class PrivateKeyring {
public:
    explicit PrivateKeyring(const QTemporaryDir& home) : home_(home.path()) {}
    ~PrivateKeyring() {
        for (QProcess* p : {&keyring_, &bus_}) bench::endProcess(*p, 5000);
    }
    static QString missingTools() {
        QStringList missing;
        for (const char* tool : {"dbus-daemon", "dbus-send", "gnome-keyring-daemon"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                missing << QString::fromLatin1(tool);
        return missing.join(QStringLiteral(", "));
    }
    bool start() {
        bus_.setProgram(QStringLiteral("dbus-daemon"));
        bus_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
        bus_.start();
        QByteArray line;
        if (!waitUntil(
                [&] {
                    line += bus_.readAllStandardOutput();
                    return line.contains('\n');
                },
                15000))
            return false;
        address_ = QString::fromLatin1(line.left(line.indexOf('\n')).trimmed());
        keyring_.setProcessEnvironment(environment());
        keyring_.setProcessChannelMode(QProcess::MergedChannels);
        keyring_.start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                        QStringLiteral("--components=secrets")});
        if (!keyring_.waitForStarted(10000)) return false;
        // The login keyring's password, made or unlocked with it.
        keyring_.write("walk");
        keyring_.closeWriteChannel();
        return waitUntil([&] { return answers(); }, 20000);
    }
    // What a process on this bus needs beside the walk's home.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_ + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_ + QStringLiteral("/run"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        return env;
    }
    QString address() const { return address_; }
    // Keeps a text under a key as the program's keychain store does.
    bool keep(const QString& key, const QByteArray& value) {
        QProcess seed;
        seed.setProcessEnvironment(environment());
        seed.start(QCoreApplication::applicationDirPath() +
                       QStringLiteral("/helpers/keychain_seed_child"),
                   {key});
        if (!seed.waitForStarted(10000)) return false;
        seed.write(value);
        seed.closeWriteChannel();
        if (!seed.waitForFinished(30000)) {
            seed.kill();
            seed.waitForFinished(3000);
            return false;
        }
        const QByteArray out = seed.readAllStandardOutput();
        if (!out.startsWith("OK")) std::printf("[          ] keychain: %s\n", out.constData());
        return out.startsWith("OK");
    }

private:
    bool answers() {
        QProcess ask;
        ask.setProcessEnvironment(environment());
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.DBus"),
                   QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                   QStringLiteral("string:org.freedesktop.secrets")});
        return ask.waitForFinished(5000) && ask.readAllStandardOutput().contains("true");
    }
    QString home_;
    QString address_;
    QProcess bus_, keyring_;
};

// Memory of a process and all its descendants (the web engine's helpers),
// sampled every 100 ms on a thread of its own from /proc: the proportional
// set size, so pages the processes share are counted once.
class TreeMemory {
public:
    // The first sample is taken before it returns.
    explicit TreeMemory(qint64 root) : root_(root) {
        sample();
        sampler_ = std::thread([this] { run(); });
    }
    ~TreeMemory() {
        stop_ = true;
        sampler_.join();
    }
    double peakMb() const { return peakKb_ / 1024.0; }
    double peakMainMb() const { return peakMainKb_ / 1024.0; }
    double nowMb() const { return nowKb_ / 1024.0; }
    void resetPeak() { peakKb_ = peakMainKb_ = 0; }

private:
    static qint64 pssKb(qint64 pid) {
        QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!f.open(QIODevice::ReadOnly)) return 0;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("Pss:")) return line.mid(4).trimmed().split(' ').value(0).toLongLong();
        return 0;
    }
    static qint64 parentOf(qint64 pid) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly)) return 0;
        const QByteArray stat = f.readAll();
        // The name in parentheses may hold blanks: fields follow its ")".
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        return fields.value(1).toLongLong();
    }
    void run() {
        while (!stop_) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    void sample() {
        QMap<qint64, qint64> parents;
        for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool ok = false;
            const qint64 pid = name.toLongLong(&ok);
            if (ok) parents.insert(pid, parentOf(pid));
        }
        QList<qint64> tree{root_};
        for (qsizetype i = 0; i < tree.size(); ++i)
            for (auto it = parents.cbegin(); it != parents.cend(); ++it)
                if (it.value() == tree[i]) tree << it.key();
        qint64 total = 0;
        const qint64 main = pssKb(root_);
        for (qint64 pid : tree) total += pid == root_ ? main : pssKb(pid);
        nowKb_ = total;
        peakKb_ = std::max<qint64>(peakKb_, total);
        peakMainKb_ = std::max<qint64>(peakMainKb_, main);
    }
    qint64 root_;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> nowKb_{0}, peakKb_{0}, peakMainKb_{0};
    std::thread sampler_;  // started last: it reads the fields above
};

// A picture of the whole display, kept under /tmp/walks-pictures/. The
// picture checked is the one grabbed, never read back from the kept file:
// walks run at the same time (another worktree's, a second run) keep
// pictures under the same names.
inline QImage screenshot(const XSession& x, const QString& name) {
    QProcess camera;
    camera.setProcessEnvironment(x.toolEnv());
    camera.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("x11grab"), QStringLiteral("-draw_mouse"), QStringLiteral("0"),
                  QStringLiteral("-video_size"), QStringLiteral("1600x1000"), QStringLiteral("-i"),
                  x.display(), QStringLiteral("-frames:v"), QStringLiteral("1"),
                  QStringLiteral("-f"), QStringLiteral("image2pipe"), QStringLiteral("-c:v"),
                  QStringLiteral("png"), QStringLiteral("-")});
    camera.waitForFinished(20000);
    const QByteArray png = camera.readAllStandardOutput();
    const QImage image = QImage::fromData(png, "PNG");
    if (image.isNull()) {
        std::printf("[          ] no picture of the display: %s\n",
                    camera.readAllStandardError().constData());
        return image;
    }
    QDir().mkpath(kWalkPictures);
    QSaveFile kept(kWalkPictures + QLatin1Char('/') + name + QStringLiteral(".png"));
    if (kept.open(QIODevice::WriteOnly) && kept.write(png) == png.size()) kept.commit();
    return image;
}

// A left click at a point of the display.
inline bool clickAt(const XSession& x, int px, int py) {
    return x
        .tool(QStringLiteral("xdotool"),
              {QStringLiteral("mousemove"), QString::number(px), QString::number(py),
               QStringLiteral("click"), QStringLiteral("1")})
        .ok;
}

// The app's colours at a point of a picture.
inline bool isLight(const QImage& image, QPoint p) {
    return !image.isNull() && qGray(image.pixel(p)) > 200;
}
inline bool isDark(const QImage& image, QPoint p) {
    return !image.isNull() && qGray(image.pixel(p)) < 60;
}
// The accent yellow (buttons that start something).
inline bool isAccent(const QImage& image, QPoint p) {
    if (image.isNull()) return false;
    const QRgb c = image.pixel(p);
    return qRed(c) > 200 && qGreen(c) > 150 && qBlue(c) < 150;
}

// A walk through the real program: a display, the local server, a home of
// its own and, for walks that play, the virtual keyboard. Each step's picture
// is kept as <prefix>-<name>.png.
class ProgramWalk : public ::testing::Test {
protected:
    // `keysLater`: the JACK server runs from the start, the keyboard's port
    // comes with keyboard->plugIn().
    ProgramWalk(QString picturePrefix, bool withKeyboard, bool keysLater = false,
                const QString& attack = {})
        : server(2, attack)
        , prefix_(std::move(picturePrefix))
        , withKeyboard_(withKeyboard)
        , keysLater_(keysLater) {}

    void SetUp() override {
        const QString missing = XSession::missingTools();
        if (!missing.isEmpty()) GTEST_SKIP() << "needs " << missing.toStdString();
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            GTEST_SKIP() << "needs ffmpeg";
        if (withKeyboard_ && QStandardPaths::findExecutable(QStringLiteral("jackd")).isEmpty())
            GTEST_SKIP() << "needs jackd";
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(x.start()) << "no X display: " << x.why().toStdString();
        env = server.environment();
        ASSERT_FALSE(env.isEmpty()) << "the local server printed no environment";
        if (withKeyboard_) {
            keyboard.emplace(QStringLiteral("melodrift-walk"), "Walk Keyboard");
            ASSERT_TRUE(keyboard->open(!keysLater_))
                << "the JACK server did not answer: " << keyboard->serverOutput().constData();
        }
        clock.start();
    }

    QString dataDir() const { return home.filePath(QStringLiteral("data/Melodrift")); }
    QDate seededOn_;

    // A user who has been through the introduction once, keeps the smallest
    // daily goal and passed one section earlier today.
    void seedStore() {
        QDir().mkpath(dataDir());
        run(HiveService::instance().init(dataDir()));
        run(HiveService::instance().setPref(QStringLiteral("has_completed_onboarding"), true));
        TrainingStore store(HiveService::instance(), PracticeClock::system());
        run(store.setGoalTier(GoalTier::casual));
        run(store.registerChunkPassed());
        run(HiveService::instance().whenIdle());
        HiveService::instance().close();
        seededOn_ = QDate::currentDate();
    }

    // Whether today's counts can still be checked: a walk that passes
    // midnight starts a new day, whose count leaves out the seeded section.
    bool stillTheSeededDay() const {
        if (QDate::currentDate() == seededOn_) return true;
        std::printf("[          ] the day turned during the walk: today's counts not checked\n");
        return false;
    }

    void startProgram(MelodriftRun& app) {
        QProcessEnvironment e = app.process().processEnvironment();
        for (auto it = env.cbegin(); it != env.cend(); ++it) e.insert(it.key(), it.value());
        // Without a keyboard, a server name nobody runs: no other test's JACK server.
        e.insert(
            QStringLiteral("JACK_DEFAULT_SERVER"),
            keyboard
                ? keyboard->serverName()
                : QStringLiteral("melodrift-walk-none-%1").arg(QCoreApplication::applicationPid()));
        app.process().setProcessEnvironment(e);
        app.start({});
    }

    // Ends the program the way a user closes its window, so the store is whole.
    void closeProgram(MelodriftRun& app) {
        ASSERT_TRUE(
            x.tool(QStringLiteral("wmctrl"), {QStringLiteral("-c"), QStringLiteral("Melodrift")})
                .ok);
        ASSERT_TRUE(app.process().waitForFinished(15000)) << app.output().constData();
    }

    // The screens shown so far, from the program's own analytics log.
    QStringList screens() const { return analytics(QStringLiteral("screen_view"), "screen_name"); }
    // One parameter of each analytics event of a name, in order.
    QStringList analytics(const QString& event, const char* parameter) const {
        QStringList values;
        const QByteArray log = readFile(dataDir() + QStringLiteral("/analytics.jsonl"));
        for (const QByteArray& line : log.split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("name").toString() == event)
                values << o.value("parameters")
                              .toObject()
                              .value(QLatin1String(parameter))
                              .toVariant()
                              .toString();
        }
        return values;
    }
    bool waitForScreen(const QString& name, int timeoutMs = 30000) {
        return waitUntil([&] { return !screens().isEmpty() && screens().constLast() == name; },
                         timeoutMs);
    }
    // Polls the display until a point looks as expected.
    bool waitForLook(QPoint p, bool (*look)(const QImage&, QPoint), int timeoutMs = 30000) {
        return waitUntil([&] { return look(screenshot(x, prefix_ + QStringLiteral("-wait")), p); },
                         timeoutMs);
    }
    // A visible window of the program whose title is the given one.
    bool waitForWindow(const QString& title, int timeoutMs = 30000) {
        return waitUntil(
            [&] {
                return x
                    .tool(
                        QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--name"), QStringLiteral("^") + title + QLatin1Char('$')})
                    .ok;
            },
            timeoutMs);
    }
    bool windowGone(const QString& title, int timeoutMs = 30000) {
        return waitUntil(
            [&] {
                return !x.tool(QStringLiteral("xdotool"),
                               {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                QStringLiteral("--name"),
                                QStringLiteral("^") + title + QLatin1Char('$')})
                            .ok;
            },
            timeoutMs);
    }
    // Types into the focused window, then presses Return.
    void typeAndEnter(const QString& text) {
        ASSERT_TRUE(
            x.tool(QStringLiteral("xdotool"),
                   {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text})
                .ok);
        ASSERT_TRUE(
            x.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")})
                .ok);
    }
    QImage step(const QString& name) {
        std::printf("[          ] %6.1f s  %s\n", clock.elapsed() / 1000.0, qPrintable(name));
        std::fflush(stdout);
        return screenshot(x, prefix_ + QLatin1Char('-') + name);
    }
    void click(QPoint p) { ASSERT_TRUE(clickAt(x, p.x(), p.y())); }
    // Drags with the left button held, in small moves as a hand does.
    void drag(QPoint from, QPoint to) {
        QStringList args{QStringLiteral("mousemove"), QString::number(from.x()),
                         QString::number(from.y()), QStringLiteral("mousedown"),
                         QStringLiteral("1")};
        for (int i = 1; i <= 5; ++i) {
            const QPoint at = from + (to - from) * i / 5;
            args << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mousemove")
                 << QString::number(at.x()) << QString::number(at.y());
        }
        args << QStringLiteral("mouseup") << QStringLiteral("1");
        ASSERT_TRUE(x.tool(QStringLiteral("xdotool"), args).ok);
    }
    void reportTime() const {
        std::printf("[          ] walk took %.1f s\n", clock.elapsed() / 1000.0);
    }

    QTemporaryDir home;
    XSession x;
    LocalServerProcess server;
    std::optional<JackKeyboard> keyboard;
    QMap<QString, QString> env;
    QElapsedTimer clock;

private:
    QString prefix_;
    bool withKeyboard_;
    bool keysLater_;
};

}  // namespace md::test
