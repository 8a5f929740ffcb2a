// One Melodrift per user: a second start hands its files to the running one
// over a local socket that only the same user can reach, then exits.
// What arrives on the socket is outside input and is validated first.
#pragma once
#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

namespace md::host {

// Files named on the command line, as absolute paths: options (and "--")
// are skipped, file: URLs become paths, other URLs are dropped.
QStringList openedPathsFromArguments(const QStringList& arguments, const QString& workingDir);

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Limits of one hand-over.
    static constexpr int kMaxPaths = 1000;
    static constexpr int kMaxPathBytes = 4096;
    static constexpr int kMaxFrameBytes = 1 << 20;

    explicit SingleInstance(QString serverName = defaultServerName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // In the user's runtime folder when there is one, else a per-user name.
    static QString defaultServerName();

    // True when a running instance took the paths (the caller then exits 0).
    bool handOverToRunningInstance(const QStringList& paths, int timeoutMs = 3000);
    // Becomes the running instance; each valid hand-over calls onPaths.
    bool listen(std::function<void(QStringList)> onPaths);

    // Wire format: "MDOPEN1\n", 4-byte big-endian payload length, payload of
    // UTF-8 paths each ended by a NUL byte.
    static QByteArray encode(const QStringList& paths);
    // A whole frame, or nothing when it is not one valid hand-over.
    static std::optional<QStringList> decode(const QByteArray& frame);
    // Absolute, clean, no control characters, within the length limit.
    static bool isAcceptablePath(const QString& path);

private:
    void onConnection();

    QString name_;
    QLocalServer server_;
    std::function<void(QStringList)> onPaths_;
};

}  // namespace md::host
