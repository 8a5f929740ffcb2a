// A private X display with a window manager, and the real Melodrift program
// started on it, for tests that need what a user's desktop does: closing,
// minimising and raising windows. Every process here is started by the
// fixture and ended by it.
#pragma once
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

#include "../../bench/fresh_home.h"
#include "../../bench/process_end.h"
#include "support/test_support.h"

namespace md::test {

inline QString melodriftProgram() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../melodrift");
}

class XSession {
public:
    // Empty when everything needed is there, else what is missing.
    static QString missingTools() {
        QStringList missing;
        for (const char* tool : {"Xvfb", "openbox", "wmctrl", "xdotool", "xprop"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                missing << QString::fromLatin1(tool);
        if (!QFileInfo(melodriftProgram()).isExecutable()) missing << QStringLiteral("melodrift");
        return missing.join(QStringLiteral(", "));
    }

    // The server and the window manager take many seconds on a loaded
    // machine; one that does not come up is ended and started once more, and
    // why() says what did not answer.
    bool start() {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (startOnce()) return true;
            end();
        }
        return false;
    }
    const QString& why() const { return why_; }

    ~XSession() { end(); }

    QString display() const { return display_; }

    struct Result {
        bool ok = false;
        QByteArray out;
    };
    Result tool(const QString& program, const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(toolEnv());
        p.start(program, args);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(1000);
            return {};
        }
        return {p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAllStandardOutput()};
    }

    // The program's visible top-level windows.
    QStringList visibleWindows(qint64 pid) const {
        const Result r = tool(QStringLiteral("xdotool"),
                              {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                               QString::number(pid)});
        return QString::fromLatin1(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QByteArray windowState(const QString& window) const {
        return tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")}).out;
    }

    QProcessEnvironment toolEnv() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        return env;
    }

private:
    void end() {
        for (QProcess* p : {&wm_, &xvfb_}) bench::endProcess(*p, 3000);
    }
    bool startOnce() {
        xvfb_.setProgram(QStringLiteral("Xvfb"));
        xvfb_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-br"),
                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        xvfb_.start();
        QByteArray number;
        if (!waitUntil([&] {
                number += xvfb_.readAllStandardOutput();
                return number.contains('\n') || xvfb_.state() == QProcess::NotRunning;
            }, 30000) || !number.contains('\n')) {
            why_ += QStringLiteral("Xvfb named no display (%1): %2\n")
                        .arg(xvfb_.state() == QProcess::NotRunning ? QStringLiteral("it ended")
                                                                  : QStringLiteral("30 s"),
                             QString::fromLocal8Bit(xvfb_.readAllStandardError()));
            return false;
        }
        display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        wm_.setProcessEnvironment(toolEnv());
        wm_.setProcessChannelMode(QProcess::MergedChannels);
        wm_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        // Generous: a busy machine starts many displays at once.
        if (waitUntil([&] { return tool(QStringLiteral("wmctrl"), {QStringLiteral("-m")}).ok; }, 30000))
            return true;
        why_ += QStringLiteral("the window manager on %1 did not answer in 30 s: %2\n")
                    .arg(display_, QString::fromLocal8Bit(wm_.readAll()));
        return false;
    }

    QProcess xvfb_, wm_;
    QString display_;
    QString why_;  // what did not answer, attempt by attempt
};

// One run of the real program on a display, with a home of its own.
class MelodriftRun {
public:
    // Software drawing unless `webEngineFlags` say otherwise.
    MelodriftRun(const XSession& x, const QTemporaryDir& home,
                 const QString& webEngineFlags = QStringLiteral("--disable-gpu --no-sandbox")) {
        process_.setProcessEnvironment(
            bench::freshHomeEnvironment(home, webEngineFlags, x.toolEnv()));
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setWorkingDirectory(home.path());
    }
    ~MelodriftRun() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(5000);
    }

    void start(const QStringList& args) { process_.start(melodriftProgram(), args); }
    QProcess& process() { return process_; }
    qint64 pid() const { return process_.processId(); }

    // The whole output so far.
    const QByteArray& output() {
        output_ += process_.readAll();
        return output_;
    }
    int countOf(const QString& pattern) {
        int n = 0;
        auto it = QRegularExpression(pattern).globalMatch(QString::fromUtf8(output()));
        while (it.hasNext()) {
            it.next();
            ++n;
        }
        return n;
    }
    bool waitForCount(const QString& pattern, int atLeast, int timeoutMs) {
        return waitUntil([&] { return countOf(pattern) >= atLeast; }, timeoutMs);
    }

private:
    QProcess process_;
    QByteArray output_;
};

}  // namespace md::test
