/*
 * Chooses which process of a user runs and passes file paths from a later start to it. In the
 * later process start() alternates tryLock() with handOverOnce(), which sends an encode() frame
 * and waits for the acknowledgement. In the running one onConnection() gathers the bytes, checks
 * them with decode() and gives the paths to onPaths_ before answering. lockFd_ decides the role:
 * start() must have taken the lock before listen() is called, since listen() refuses without it.
 * With no name or no lock file that opens, start() still gives primary and the process runs on its
 * own.
 */
#include "single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include "core/log.h"
#include "peer_credentials.h"
#include "private_runtime_folder.h"
#include "shared/utils/strict_utf8.h"

namespace md::host {
namespace {
const QByteArray kMagic = QByteArrayLiteral("MDOPEN1\n");
const QByteArray kAck = QByteArrayLiteral("OK\n");
// The eight bytes of kMagic plus the four of the payload length; a magic of another size needs
// this changed with it.
constexpr int kHeader = 8 + 4;

// Answers are awaited in slices; between them the lock tells whether the
// running instance still lives.
constexpr int kSliceMs = 500;
// The pause between tries. A silent try takes about 200 ms when connecting fails at once and 700
// ms when it uses its whole slice, so the 60000 / 700 = 85 tries allowed below last roughly 17 to
// 60 seconds.
constexpr int kRetryMs = 200;
constexpr int kRefusalsBeforeGivingUp = 5;
// Some tens of seconds: an instance listens within a second of taking its lock.
constexpr int kSilentTriesBeforeGivingUp = 60000 / (kSliceMs + kRetryMs);
// 20 slices of 500 ms: one log line for about every 10 seconds of waiting.
constexpr int kWaitingLogEverySlices = 20;

void hostLog(const QString& message) { log::write(QStringLiteral("Melodrift"), message); }

// Used by both ends. A user id that cannot be read counts as a stranger's, so the connection is
// refused.
bool peerIsThisUser(QLocalSocket& socket, const char* who) {
    const auto uid = peerUserId(socket.socketDescriptor());
    if (uid && *uid == ::getuid()) return true;
    hostLog(QStringLiteral("%1 of another user (uid %2)")
                .arg(QLatin1String(who), uid ? QString::number(*uid) : QStringLiteral("unknown")));
    return false;
}
}  // namespace

// Whatever is not an option is taken as a file, so the list must come without the program name.
// Relative names are resolved here, against this start's folder, because the running instance may
// have another: "b.pdf" in "/music" becomes "/music/b.pdf". The cleaned form is also what
// isAcceptablePath() demands later.
QStringList openedPathsFromArguments(const QStringList& arguments, const QString& workingDir) {
    QStringList out;
    bool optionsEnded = false;
    const QDir base(workingDir);
    for (const QString& arg : arguments) {
        if (!optionsEnded && arg == QStringLiteral("--")) {
            // From here on a leading dash belongs to a file name: after "--", "-x.pdf" is opened,
            // and so is a second "--".
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg.startsWith(QLatin1Char('-'))) continue;
        if (arg.isEmpty()) continue;
        if (arg.startsWith(QStringLiteral("file:"))) {
            const QUrl url(arg);
            if (url.isLocalFile()) out.append(QDir::cleanPath(url.toLocalFile()));
            continue;
        }
        // A scheme of one letter is let through, so a file called "a:b.pdf" still counts as a
        // path.
        if (QUrl(arg).scheme().size() > 1) continue;  // a web address, not a file
        out.append(QDir::cleanPath(base.absoluteFilePath(arg)));
    }
    return out;
}

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), name_(std::move(serverName)) {
    // The access option only affects a later listen(), so it is set before any.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance() {
    // Closing the descriptor releases the flock; the lock file itself stays on disk.
    if (lockFd_ >= 0) ::close(lockFd_);
}

QString SingleInstance::defaultServerName() {
    const QString folder = privateRuntimeFolder();
    if (folder.isEmpty()) return {};
    return QDir(folder).filePath(QStringLiteral("melodrift-single-instance"));
}

// The single path "/a" gives 15 bytes: 8 of magic, the length 0 0 0 3, then "/a" and its NUL. An
// empty list gives the bare 12-byte header, which decode() accepts as a hand-over without files.
QByteArray SingleInstance::encode(const QStringList& paths) {
    QByteArray payload;
    for (const QString& p : paths) {
        payload.append(p.toUtf8());
        payload.append('\0');
    }
    QByteArray frame = kMagic;
    char length[4];
    qToBigEndian<quint32>(quint32(payload.size()), length);
    frame.append(length, 4);
    frame.append(payload);
    return frame;
}

bool SingleInstance::isAcceptablePath(const QString& path) {
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/'))) return false;
    // The limit counts UTF-8 bytes, as sent, not characters.
    if (path.toUtf8().size() > kMaxPathBytes) return false;
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    // Refuses every spelling that cleaning would change, such as "/a/../b", "/a//b" or "/a/".
    return QDir::cleanPath(path) == path;
}

std::optional<QStringList> SingleInstance::decode(const QByteArray& frame) {
    // The size comes first: the length field may only be read once all 12 header bytes are there.
    if (frame.size() < kHeader || !frame.startsWith(kMagic)) return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(frame.constData() + kMagic.size());
    if (length > quint32(kMaxFrameBytes) || frame.size() != kHeader + qsizetype(length))
        return std::nullopt;
    const QByteArray payload = frame.mid(kHeader);
    // With a NUL at the very end, the indexOf below finds one for each start and never returns -1.
    if (!payload.isEmpty() && !payload.endsWith('\0')) return std::nullopt;
    QStringList paths;
    qsizetype start = 0;
    while (start < payload.size()) {
        const qsizetype end = payload.indexOf('\0', start);
        QString path;
        try {
            path = decodeUtf8Strict(payload.mid(start, end - start));
        } catch (const Utf8DecodeError&) {
            return std::nullopt;
        }
        // One bad path rejects the whole frame, so the caller never gets part of a list. Two NULs
        // in a row make an empty path and fail here too.
        if (!isAcceptablePath(path) || paths.size() >= kMaxPaths) return std::nullopt;
        paths.append(path);
        start = end + 1;
    }
    return paths;
}

// Does not block. After false, lockFd_ tells the reason: still negative means the file could not
// be opened, otherwise the lock was not obtained. The descriptor stays open between tries, so
// later calls only repeat the flock.
bool SingleInstance::tryLock() {
    if (lockFd_ < 0) {
        // O_CLOEXEC keeps the descriptor out of programs this process starts; an inherited copy
        // would hold the lock after this process has ended. O_NOFOLLOW makes the open fail on a
        // symbolic link.
        lockFd_ = ::open(QFile::encodeName(lockPath()).constData(),
                         O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd_ < 0) return false;
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return true;
    return false;
}

SingleInstance::Attempt SingleInstance::handOverOnce(const QStringList& paths) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(kSliceMs)) return Attempt::notListening;
    // Checked before anything is written, so no path reaches another user's socket.
    if (!peerIsThisUser(socket, "refusing to hand files to a socket")) return Attempt::refused;
    QStringList acceptable;
    for (const QString& p : paths) {
        if (isAcceptablePath(p)) {
            acceptable.append(p);
        } else {
            hostLog(QStringLiteral("skipping a path that cannot be handed over: ") + p);
        }
    }
    socket.write(encode(acceptable.mid(0, kMaxPaths)));
    QByteArray answer;
    int slices = 0;
    // A busy or stopped instance answers late; it is waited for as long as
    // it holds the lock, and the files are never reported as taken before
    // it says so.
    while (answer.size() < kAck.size()) {
        // An answer that arrived just before the other end closed is still read; only a closed and
        // drained socket ends the wait.
        if (socket.state() != QLocalSocket::ConnectedState && socket.bytesAvailable() == 0) break;
        if (socket.waitForReadyRead(kSliceMs) || socket.bytesAvailable() > 0) {
            answer.append(socket.readAll());
            continue;
        }
        if (socket.state() != QLocalSocket::ConnectedState) break;
        // Tried after each silent slice. Success means the other process has let go, and this one
        // now holds the lock, so start() can return primary without locking again.
        if (tryLock()) return Attempt::lockFreed;
        if (++slices % kWaitingLogEverySlices == 0)
            hostLog(QStringLiteral("still waiting for the running Melodrift to take the files"));
    }
    if (answer.startsWith(kAck)) return Attempt::taken;
    return Attempt::refused;
}

// Each round tries the lock before the socket, so an instance that ends between rounds is replaced
// instead of waited for. The two counters run over the whole call and are not reset when the
// outcome changes.
SingleInstance::Start SingleInstance::start(const QStringList& paths) {
    if (name_.isEmpty()) {
        // Also primary, but without a lock: listen() will return false and no other start can
        // reach this process.
        hostLog(QStringLiteral("single instance unavailable: no private runtime folder"));
        return Start::primary;
    }
    int refusals = 0;
    int silentTries = 0;
    bool waitingLogged = false;
    for (;;) {
        if (tryLock()) return Start::primary;
        if (lockFd_ < 0) {
            hostLog(QStringLiteral("single instance unavailable: cannot open ") + lockPath());
            return Start::primary;
        }
        switch (handOverOnce(paths)) {
            case Attempt::taken:
                return Start::handedOver;
            case Attempt::lockFreed:
                hostLog(QStringLiteral("the running instance ended; this one takes over"));
                return Start::primary;
            case Attempt::refused:
                // The fifth refusal ends the call; the four before it are each followed by a pause
                // and a new try with the full list.
                if (++refusals >= kRefusalsBeforeGivingUp) {
                    hostLog(QStringLiteral("the running instance did not take the files"));
                    return Start::failed;
                }
                break;
            case Attempt::notListening:
                // Alive (it holds the lock) but not listening yet: it is starting.
                if (!waitingLogged)
                    hostLog(QStringLiteral("waiting for the running Melodrift to listen"));
                waitingLogged = true;
                if (++silentTries > kSilentTriesBeforeGivingUp) {
                    hostLog(
                        QStringLiteral("the running instance holds its lock but does not listen; "
                                       "the files were not opened"));
                    return Start::failed;
                }
                break;
        }
        QThread::msleep(kRetryMs);
    }
}

bool SingleInstance::listen(std::function<void(QStringList)> onPaths) {
    // Stored before the server listens, so the first connection already finds it.
    onPaths_ = std::move(onPaths);
    if (name_.isEmpty()) return false;
    // Locking again through the descriptor that already holds the lock succeeds, so this only
    // confirms what start() obtained.
    if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        hostLog(QStringLiteral("single instance unavailable: the lock is not held"));
        return false;
    }
    // Holding the lock proves no live instance owns a socket of this name.
    QLocalServer::removeServer(name_);
    if (server_.listen(name_)) return true;
    hostLog(QStringLiteral("single instance unavailable: ") + server_.errorString());
    return false;
}

void SingleInstance::onConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* raw = server_.nextPendingConnection()) {
        // Becomes null once the socket is deleted, which the callbacks below test before using it.
        QPointer<QLocalSocket> socket(raw);
        connect(raw, &QLocalSocket::disconnected, raw, &QObject::deleteLater);
        if (!peerIsThisUser(*raw, "hand-over refused: a connection")) {
            raw->abort();
            raw->deleteLater();
            continue;
        }
        // A client that never finishes its frame is dropped.
        QTimer::singleShot(5000, raw, [socket] {
            if (socket) socket->abort();
        });
        // A frame may arrive in pieces; each connection collects its own here. The buffer is not
        // cleared, so one connection carries one frame, and bytes after it make decode() refuse.
        auto buffer = std::make_shared<QByteArray>();
        connect(raw, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            if (!socket) return;
            buffer->append(socket->readAll());
            if (buffer->size() > kHeader + kMaxFrameBytes) {
                hostLog(QStringLiteral("hand-over refused: too large"));
                socket->abort();
                return;
            }
            if (buffer->size() < kHeader) return;
            if (!buffer->startsWith(kMagic)) {
                hostLog(QStringLiteral("hand-over refused: not a Melodrift request"));
                socket->abort();
                return;
            }
            const quint32 length = qFromBigEndian<quint32>(buffer->constData() + kMagic.size());
            // Refused on the announced length, without waiting for that many bytes to arrive.
            if (length > quint32(kMaxFrameBytes)) {
                hostLog(QStringLiteral("hand-over refused: too large"));
                socket->abort();
                return;
            }
            if (buffer->size() < kHeader + qsizetype(length)) return;
            const auto paths = decode(*buffer);
            if (!paths) {
                hostLog(QStringLiteral("hand-over refused: malformed request"));
                socket->abort();
                return;
            }
            // Queued first, answered after: "OK" means the files are in.
            if (onPaths_) onPaths_(*paths);
            // The callback may have run long enough, or run events, for the socket to be gone.
            if (!socket) return;
            socket->write(kAck);
            socket->flush();
        });
    }
}

}  // namespace md::host
