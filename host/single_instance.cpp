#include "single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include "core/log.h"
#include "shared/utils/strict_utf8.h"

namespace md::host {
namespace {
const QByteArray kMagic = QByteArrayLiteral("MDOPEN1\n");
const QByteArray kAck = QByteArrayLiteral("OK\n");
constexpr int kHeader = 8 + 4;

void hostLog(const QString& message) { log::write(QStringLiteral("Melodrift"), message); }
}  // namespace

QStringList openedPathsFromArguments(const QStringList& arguments, const QString& workingDir) {
    QStringList out;
    bool optionsEnded = false;
    const QDir base(workingDir);
    for (const QString& arg : arguments) {
        if (!optionsEnded && arg == QStringLiteral("--")) {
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
        if (QUrl(arg).scheme().size() > 1) continue;  // a web address, not a file
        out.append(QDir::cleanPath(base.absoluteFilePath(arg)));
    }
    return out;
}

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), name_(std::move(serverName)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultServerName() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(QStringLiteral("melodrift-single-instance"));
    return QStringLiteral("melodrift-single-instance-%1").arg(uint(getuid()));
}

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
    if (path.toUtf8().size() > kMaxPathBytes) return false;
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    return QDir::cleanPath(path) == path;
}

std::optional<QStringList> SingleInstance::decode(const QByteArray& frame) {
    if (frame.size() < kHeader || !frame.startsWith(kMagic)) return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(frame.constData() + kMagic.size());
    if (length > quint32(kMaxFrameBytes) || frame.size() != kHeader + qsizetype(length))
        return std::nullopt;
    const QByteArray payload = frame.mid(kHeader);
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
        if (!isAcceptablePath(path) || paths.size() >= kMaxPaths) return std::nullopt;
        paths.append(path);
        start = end + 1;
    }
    return paths;
}

bool SingleInstance::handOverToRunningInstance(const QStringList& paths, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    QStringList acceptable;
    for (const QString& p : paths) {
        if (isAcceptablePath(p)) {
            acceptable.append(p);
        } else {
            hostLog(QStringLiteral("skipping a path that cannot be handed over: ") + p);
        }
    }
    socket.write(encode(acceptable.mid(0, kMaxPaths)));
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    QByteArray answer;
    while (answer.size() < kAck.size() && socket.waitForReadyRead(timeoutMs))
        answer.append(socket.readAll());
    socket.disconnectFromServer();
    const bool taken = answer.startsWith(kAck);
    if (!taken) hostLog(QStringLiteral("the running instance did not take the files"));
    return taken;
}

bool SingleInstance::listen(std::function<void(QStringList)> onPaths) {
    onPaths_ = std::move(onPaths);
    if (server_.listen(name_)) return true;
    if (server_.serverError() == QAbstractSocket::AddressInUseError) {
        // Nobody answered on it (handOver failed first): a stale socket file.
        QLocalServer::removeServer(name_);
        if (server_.listen(name_)) return true;
    }
    hostLog(QStringLiteral("single instance unavailable: ") + server_.errorString());
    return false;
}

void SingleInstance::onConnection() {
    while (QLocalSocket* raw = server_.nextPendingConnection()) {
        QPointer<QLocalSocket> socket(raw);
        connect(raw, &QLocalSocket::disconnected, raw, &QObject::deleteLater);
        // A client that never finishes its frame is dropped.
        QTimer::singleShot(5000, raw, [socket] {
            if (socket) socket->abort();
        });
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
            socket->write(kAck);
            socket->flush();
            if (onPaths_) onPaths_(*paths);
        });
    }
}

}  // namespace md::host
