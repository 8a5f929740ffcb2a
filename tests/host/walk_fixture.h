// The real program on a private display against scripts/local-server, with a
// JACK server of its own (dummy driver) and a virtual MIDI keyboard on it, for
// tests that walk a user's road through the screens. Every process here is
// started by the fixture and ended by it.
#pragma once
#include <RtMidi.h>
#include <jack/jack.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMap>
#include <cstdio>

#include "x_session_fixture.h"

namespace md::test {

inline const QString kWalkPictures = QStringLiteral("/tmp/walks-pictures");

// scripts/local-server on a free port; its environment once it listens.
class LocalServerProcess {
public:
    // Server jobs take `jobSeconds` from their first sight to done.
    explicit LocalServerProcess(double jobSeconds = 2) {
        process_.setProgram(QStringLiteral("python3"));
        process_.setArguments({QDir(testsDir()).filePath(QStringLiteral("../scripts/local-server")),
                               QStringLiteral("--job-seconds"), QString::number(jobSeconds),
                               QStringLiteral("--env-file"), envFile()});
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

// A JACK server under a name of its own (other tests may run one too), and a
// keyboard port on it once it answers. The server has few name slots and a
// killed one keeps its slot, so it is ended politely.
class JackKeyboard {
public:
    JackKeyboard()
        : name_(QStringLiteral("melodrift-walk-%1").arg(QCoreApplication::applicationPid())) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("JACK_DEFAULT_SERVER"), name_);
        jack_.setProcessEnvironment(env);
        jack_.setProcessChannelMode(QProcess::MergedChannels);
        jack_.start(QStringLiteral("jackd"),
                    {QStringLiteral("--no-realtime"), QStringLiteral("-d"), QStringLiteral("dummy"),
                     QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-p"),
                     QStringLiteral("256")});
    }
    ~JackKeyboard() {
        keys_.reset();
        if (jack_.state() == QProcess::NotRunning) return;
        jack_.terminate();
        if (!jack_.waitForFinished(10000)) jack_.kill();
        jack_.waitForFinished(5000);
    }
    QString serverName() const { return name_; }
    QByteArray serverOutput() { return jack_.readAll(); }

    // RtMidi ends the process when it opens a port with no server, so the
    // server must answer a plain client first.
    bool open() {
        if (!jack_.waitForStarted(5000)) return false;
        const QByteArray name = name_.toUtf8();
        const bool answers = waitUntil(
            [&] {
                jack_status_t status{};
                jack_client_t* c =
                    jack_client_open("walk-probe", JackOptions(JackNoStartServer | JackServerName),
                                     &status, name.constData());
                if (c) jack_client_close(c);
                return c != nullptr;
            },
            15000);
        if (!answers) return false;
        qputenv("JACK_DEFAULT_SERVER", name);
        try {
            keys_ = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "Walk Keyboard");
            keys_->openVirtualPort("keys");
        } catch (const RtMidiError&) {
            keys_.reset();
        }
        return keys_ != nullptr;
    }
    void press(int note, int velocity = 90) {
        send({0x90, (unsigned char)note, (unsigned char)velocity});
    }
    void release(int note) { send({0x80, (unsigned char)note, 0}); }

private:
    void send(std::vector<unsigned char> message) {
        if (keys_) keys_->sendMessage(&message);
    }
    QString name_;
    QProcess jack_;
    std::unique_ptr<RtMidiOut> keys_;
};

// A picture of the whole display, kept under /tmp/walks-pictures/.
inline QImage screenshot(const XSession& x, const QString& name) {
    QDir().mkpath(kWalkPictures);
    const QString path = kWalkPictures + QLatin1Char('/') + name + QStringLiteral(".png");
    QFile::remove(path);
    QProcess camera;
    camera.setProcessEnvironment(x.toolEnv());
    camera.setProcessChannelMode(QProcess::MergedChannels);
    camera.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-draw_mouse"),
                  QStringLiteral("0"), QStringLiteral("-video_size"), QStringLiteral("1600x1000"),
                  QStringLiteral("-i"), x.display(), QStringLiteral("-frames:v"),
                  QStringLiteral("1"), path});
    camera.waitForFinished(20000);
    return QImage(path);
}

// A left click at a point of the display.
inline bool clickAt(const XSession& x, int px, int py) {
    return x
        .tool(QStringLiteral("xdotool"),
              {QStringLiteral("mousemove"), QString::number(px), QString::number(py),
               QStringLiteral("click"), QStringLiteral("1")})
        .ok;
}

}  // namespace md::test
