// A JACK server of a test's own (dummy driver, no sound card) under a name of
// its own: other tests may run one at the same time, and a killed server's
// files and name slot stay behind, so it is ended politely.
#pragma once
#include <jack/jack.h>

#include <QCoreApplication>
#include <QProcess>

#include "../../bench/process_end.h"
#include "support/test_support.h"

namespace md::test {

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
                jack_status_t status{};
                jack_client_t* c =
                    jack_client_open("test-probe", JackOptions(JackNoStartServer | JackServerName),
                                     &status, name.constData());
                if (c) jack_client_close(c);
                return c != nullptr;
            },
            15000);
        if (answers) {
            previous_ = qgetenv("JACK_DEFAULT_SERVER");
            hadPrevious_ = qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER");
            qputenv("JACK_DEFAULT_SERVER", name);
            pointed_ = true;
        }
        return answers;
    }

    void stop() {
        bench::endProcess(jack_, 10000, 5000);
        if (!pointed_) return;
        pointed_ = false;
        if (hadPrevious_)
            qputenv("JACK_DEFAULT_SERVER", previous_);
        else
            qunsetenv("JACK_DEFAULT_SERVER");
    }

private:
    QString name_;
    QProcess jack_;
    QByteArray previous_;
    bool hadPrevious_ = false;
    bool pointed_ = false;
};

}  // namespace md::test
