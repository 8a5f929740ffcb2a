// The environment a bench or a process test starts the program in: a fresh
// home of its own, the window system's display, the web engine without its
// sandbox and no cloud options.
#pragma once
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace bench {

// `base` is the environment the rest comes from (a test's display tools).
inline QProcessEnvironment freshHomeEnvironment(
    const QTemporaryDir& home, const QString& webEngineFlags,
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    const QString runtime = home.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), webEngineFlags);
    env.insert(QStringLiteral("MELODRIFT_CLOUD_CONFIG"), QStringLiteral("/nonexistent"));
    return env;
}

}  // namespace bench
