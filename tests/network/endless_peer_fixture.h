// A peer on 127.0.0.1 that answers every connection with a status line and
// then writes a body as fast as the connection takes it, on a thread of its
// own so that it outruns the client's event loop as a real server does. It
// notes how much it wrote and when the client closed the connection.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace md::test {

class EndlessPeer {
public:
    EndlessPeer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~EndlessPeer() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }

    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1").arg(port_) + path;
    }
    qint64 bytesWritten() const { return written_; }
    bool closedByClient() const { return closed_; }

private:
    void serve() {
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) return;
        // A stuck client must not hold the peer in send() for ever.
        timeval wait{0, 100 * 1000};
        ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        char request[4096];
        ::recv(connection, request, sizeof request, 0);
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";
        ::send(connection, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
        const QByteArray chunk(64 * 1024, '[');
        while (!stop_) {
            const ssize_t sent =
                ::send(connection, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            if (sent < 0) {
                closed_ = true;
                break;
            }
            written_ += sent;
        }
        ::close(connection);
    }

    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> closed_{false};
    std::atomic<qint64> written_{0};
};

}  // namespace md::test
