// One Melodrift per user: a second start hands its files to the running one
// over a local socket that only the same user can reach, then exits.
// The running instance is the one that holds the lock beside the socket, so
// a busy or stopped instance is never mistaken for a dead one; both ends
// check the other's user id. What arrives on the socket is outside input and
// is validated first.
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

    enum class Start {
        primary,     // this process holds the lock: it runs and listens
        handedOver,  // the running instance has queued the paths: exit 0
        failed,      // the paths could not be handed over: exit non-zero
    };

    // An empty name: no safe folder exists, and the process runs on its own.
    explicit SingleInstance(QString serverName = defaultServerName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket in the private runtime folder ("" when there is none).
    static QString defaultServerName();
    QString lockPath() const { return name_ + QStringLiteral(".lock"); }

    // Takes the lock, or hands the paths to the instance that holds it and
    // waits for its answer for as long as it holds the lock (it may be busy
    // or stopped); if it lets go, this process takes over. Blocks.
    Start start(const QStringList& paths);
    // Becomes the running instance (after start() gave primary); each valid
    // hand-over calls onPaths before it is answered.
    bool listen(std::function<void(QStringList)> onPaths);

    // Wire format: "MDOPEN1\n", 4-byte big-endian payload length, payload of
    // UTF-8 paths each ended by a NUL byte.
    static QByteArray encode(const QStringList& paths);
    // A whole frame, or nothing when it is not one valid hand-over.
    static std::optional<QStringList> decode(const QByteArray& frame);
    // Absolute, clean, no control characters, within the length limit.
    static bool isAcceptablePath(const QString& path);

private:
    enum class Attempt { taken, notListening, refused, lockFreed };
    bool tryLock();
    Attempt handOverOnce(const QStringList& paths);
    void onConnection();

    QString name_;
    int lockFd_ = -1;  // held for the process's life once primary
    QLocalServer server_;
    std::function<void(QStringList)> onPaths_;
};

}  // namespace md::host
