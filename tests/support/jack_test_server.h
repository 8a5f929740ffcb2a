// A JACK server of a test's own (dummy driver, no sound card) under a name of
// its own: other tests may run one at the same time, and a killed server's
// files and name slot stay behind, so it is ended politely. A virtual MIDI
// keyboard can be plugged into it.
#pragma once
#include <RtMidi.h>
#include <jack/jack.h>

#include <signal.h>

#include <QCoreApplication>
#include <QProcess>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../bench/process_end.h"
#include "features/playback/midi_input/rtmidi_facility.h"
#include "support/test_support.h"

namespace md::test {

// Points this process's JACK clients (RtMidi's included) at a server of
// that name while it lives, then puts the variable back as it was.
class JackClientsPointedAt {
public:
    explicit JackClientsPointedAt(const QByteArray& name) {
        if (qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER"))
            previous_ = qgetenv("JACK_DEFAULT_SERVER");
        qputenv("JACK_DEFAULT_SERVER", name);
    }
    ~JackClientsPointedAt() {
        if (previous_)
            qputenv("JACK_DEFAULT_SERVER", *previous_);
        else
            qunsetenv("JACK_DEFAULT_SERVER");
    }
    JackClientsPointedAt(const JackClientsPointedAt&) = delete;
    JackClientsPointedAt& operator=(const JackClientsPointedAt&) = delete;

private:
    std::optional<QByteArray> previous_;  // the variable as it was
};

class JackTestServer {
public:
    explicit JackTestServer(const QString& prefix)
        : name_(QStringLiteral("%1-%2").arg(prefix).arg(QCoreApplication::applicationPid())) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("JACK_DEFAULT_SERVER"), name_);
        jack_.setProcessEnvironment(env);
        jack_.setProcessChannelMode(QProcess::MergedChannels);
        // A client slow to answer on a loaded machine is dropped after the
        // client timeout (0.5 s by default); the tests' clients get longer.
        jack_.start(QStringLiteral("jackd"),
                    {QStringLiteral("--no-realtime"), QStringLiteral("-t"), QStringLiteral("5000"),
                     QStringLiteral("-d"), QStringLiteral("dummy"),
                     QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-p"),
                     QStringLiteral("256")});
    }
    ~JackTestServer() { stop(); }

    QString name() const { return name_; }
    QByteArray output() { return jack_.readAll(); }

    // True once the server answers a plain client; from then on this
    // process's JACK clients (RtMidi's included) talk to it. RtMidi ends the
    // process when it opens a port with no server, so ask this first.
    bool open() {
        if (!jack_.waitForStarted(5000)) return false;
        const QByteArray name = name_.toUtf8();
        const bool answers = waitUntil(
            [&] {
                const std::lock_guard lock(RtMidiFacility::clientLock());
                jack_status_t status{};
                jack_client_t* c =
                    jack_client_open("test-probe", JackOptions(JackNoStartServer | JackServerName),
                                     &status, name.constData());
                if (c) jack_client_close(c);
                return c != nullptr;
            },
            15000);
        if (answers) pointed_.emplace(name);
        return answers;
    }

    // The server stops answering for a while, as one starved on a loaded
    // machine does; this process's events go on meanwhile.
    void stall(int ms) {
        const qint64 pid = jack_.processId();
        if (pid <= 0) return;
        ::kill(pid_t(pid), SIGSTOP);
        waitUntil([] { return false; }, ms);
        ::kill(pid_t(pid), SIGCONT);
    }

    void stop() {
        bench::endProcess(jack_, 10000, 5000);
        pointed_.reset();
    }

private:
    QString name_;
    QProcess jack_;
    std::optional<JackClientsPointedAt> pointed_;  // once the server answers
};

// A JACK server of the test's own and a keyboard port on it once it answers.
class JackKeyboard {
public:
    // `client`: the keyboard's client name, its port being "<client>:keys".
    JackKeyboard(const QString& serverPrefix, std::string client)
        : server_(serverPrefix), client_(std::move(client)) {}
    ~JackKeyboard() {
        unplug();
        server_.stop();
    }
    QString serverName() const { return server_.name(); }
    QByteArray serverOutput() { return server_.output(); }

    // Without `withKeys` only the server runs; plugIn() brings the keyboard
    // later.
    bool open(bool withKeys = true) {
        serverAnswers_ = server_.open();
        return serverAnswers_ && (!withKeys || plugIn());
    }
    // The keyboard's port appears on the running server.
    bool plugIn() {
        if (!serverAnswers_) return false;
        const std::lock_guard lock(RtMidiFacility::clientLock());
        try {
            keys_ = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, client_);
            keys_->openVirtualPort("keys");
        } catch (const RtMidiError&) {
            keys_.reset();
        }
        return keys_ != nullptr;
    }
    // The port goes away; the server stays.
    void unplug() {
        const std::lock_guard lock(RtMidiFacility::clientLock());
        keys_.reset();
    }
    // The server ends under whatever is plugged in.
    void endServer() { server_.stop(); }
    void stallServer(int ms) { server_.stall(ms); }
    void press(int note, int velocity = 90) {
        send({0x90, (unsigned char)note, (unsigned char)velocity});
    }
    void release(int note) { send({0x80, (unsigned char)note, 0}); }
    void send(std::vector<unsigned char> message) {
        if (keys_) keys_->sendMessage(&message);
    }

private:
    JackTestServer server_;
    std::string client_;
    bool serverAnswers_ = false;
    std::unique_ptr<RtMidiOut> keys_;
};

}  // namespace md::test
