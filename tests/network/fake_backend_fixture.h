// A scriptable HTTP back end on 127.0.0.1 for tests: fixed or computed
// replies per method and path, delays, dropped and hanging connections,
// redirects, and job documents in the document store's REST wire format.
// Header-only so the job and update tests can include it too.
#pragma once
#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

namespace md::test {

// Holds copies of everything, so a test can inspect a request long after its socket is gone.
// handleRequest stores it before it looks for a handler, so requests that end in a 404, a drop or
// a hang are recorded too.
struct RecordedRequest {
    QByteArray method;
    QString path;  // as sent, percent-encoded
    QString query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first match wins when a header was sent twice. An absent header gives nullopt, which
    // differs from one sent with an empty value.
    std::optional<QByteArray> header(const QByteArray& name) const {
        for (const auto& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
        return std::nullopt;
    }
    // A body that does not parse, or is not an object at the top, gives an empty object and no
    // error.
    QJsonObject jsonBody() const { return QJsonDocument::fromJson(body).object(); }
};

// The fields are read in a fixed order: hang wins over everything, then drop, then a non-empty
// chunk, and only then body. A reply with a chunk therefore ignores its body.
struct FakeReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> extraHeaders;
    int delayMs = 0;
    bool drop = false;  // close the connection without an answer
    bool hang = false;  // never answer
    // A streamed body: `chunk` again and again, every `intervalMs`, until
    // `streamBytes` are sent (below 0: for ever), without a length.
    QByteArray chunk;
    // At 0 the timer fires on every pass of the event loop, which is as fast as the server can
    // stream.
    int intervalMs = 0;
    // The total is checked before each write and chunks go out whole, so it can overshoot: 100
    // bytes in chunks of 64 sends 128.
    qint64 streamBytes = -1;

    static FakeReply json(const QJsonValue& value, int status = 200) {
        FakeReply r;
        r.status = status;
        // A JSON document has an object or an array at its top; any other value leaves the body
        // empty.
        if (value.isObject()) r.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
        else if (value.isArray()) r.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
        return r;
    }
    static FakeReply raw(QByteArray body, int status = 200, QByteArray contentType = "application/json") {
        FakeReply r;
        r.status = status;
        r.body = std::move(body);
        r.contentType = std::move(contentType);
        return r;
    }
    static FakeReply text(QByteArray body, int status = 200) { return raw(std::move(body), status, "text/plain"); }
    // The empty content type makes handleRequest leave that header out; Content-Length: 0 is still
    // sent.
    static FakeReply empty(int status) { return raw({}, status, {}); }
    static FakeReply dropped() {
        FakeReply r;
        r.drop = true;
        return r;
    }
    static FakeReply hanging() {
        FakeReply r;
        r.hang = true;
        return r;
    }
    // The chunk must not be empty, or handleRequest takes the reply for an ordinary one with an
    // empty body.
    static FakeReply endless(QByteArray chunk, int intervalMs = 0) {
        FakeReply r;
        r.chunk = std::move(chunk);
        r.intervalMs = intervalMs;
        return r;
    }
    // One byte every `intervalMs`, for ever.
    static FakeReply trickle(int intervalMs) { return endless("x", intervalMs); }
    static FakeReply redirect(const QString& location, int status = 302) {
        FakeReply r = empty(status);
        r.extraHeaders.append({"Location", location.toUtf8()});
        return r;
    }
};

// Plain JSON into the store's typed values.
inline QJsonObject toFirestoreValue(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String: return {{"stringValue", value.toString()}};
    case QJsonValue::Bool: return {{"booleanValue", value.toBool()}};
    case QJsonValue::Double: {
        // JSON numbers are all doubles here, so the value itself decides: 20 becomes integerValue
        // "20", a string as the wire format wants it, and 0.5 becomes doubleValue 0.5.
        const double d = value.toDouble();
        if (d == std::trunc(d)) return {{"integerValue", QString::number(qint64(d))}};
        return {{"doubleValue", d}};
    }
    // Recurses per member: {"b": 1} becomes mapValue, fields, b, integerValue "1".
    case QJsonValue::Object: {
        QJsonObject fields;
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) fields.insert(it.key(), toFirestoreValue(it.value()));
        return {{"mapValue", QJsonObject{{"fields", fields}}}};
    }
    case QJsonValue::Array: {
        QJsonArray values;
        for (const auto& v : value.toArray()) values.append(toFirestoreValue(v));
        return {{"arrayValue", QJsonObject{{"values", values}}}};
    }
    default: return {{"nullValue", QJsonValue::Null}};
    }
}

class FakeBackend : public QAbstractHttpServer {
public:
    using Handler = std::function<FakeReply(const RecordedRequest&)>;

    // Port 0 lets the system pick a free one, so several back ends can run side by side in one
    // test.
    FakeBackend() { port_ = listen(QHostAddress::LocalHost, 0); }

    quint16 port() const { return port_; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    QString url(const QString& path) const { return baseUrl() + path; }

    // The key is method, space and path, such as "GET /api/v1/jobs". The path must be
    // percent-encoded and without a query, as handleRequest looks it up that way. Registering the
    // same key again replaces the earlier handler.
    void on(const QByteArray& method, const QString& path, Handler handler) {
        handlers_[method + ' ' + path.toUtf8()] = std::move(handler);
    }
    void on(const QByteArray& method, const QString& path, FakeReply reply) {
        on(method, path, [reply](const RecordedRequest&) { return reply; });
    }
    // Successive replies; the last one repeats.
    void onSequence(const QByteArray& method, const QString& path, QList<FakeReply> replies) {
        // The counter lives behind a shared pointer because the lambda is const and copies of the
        // handler must advance together. With three replies the index runs 0, 1, 2 and then stays
        // at 2. The list must hold at least one reply.
        auto index = std::make_shared<int>(0);
        on(method, path, [replies, index](const RecordedRequest&) {
            const int i = std::min(*index, int(replies.size()) - 1);
            ++*index;
            return replies.at(i);
        });
    }
    // The document "jobs/<jobId>" of a project: each read advances one step
    // (nothing = the document does not exist); the last step repeats.
    void scriptJobDocument(const QString& projectId, const QString& jobId,
                           QList<std::optional<QJsonObject>> steps) {
        QList<FakeReply> replies;
        for (const auto& step : steps) {
            if (!step) {
                replies.append(FakeReply::json(QJsonObject{{"error", QJsonObject{{"code", 404}}}}, 404));
                continue;
            }
            QJsonObject fields;
            // Members are converted one by one because a document carries its fields directly,
            // without the mapValue wrapper a nested object gets.
            for (auto it = step->begin(); it != step->end(); ++it) fields.insert(it.key(), toFirestoreValue(it.value()));
            const QString name = QStringLiteral("projects/%1/databases/(default)/documents/jobs/%2").arg(projectId, jobId);
            replies.append(FakeReply::json(QJsonObject{{"name", name}, {"fields", fields}}));
        }
        onSequence("GET", jobDocumentPath(projectId, jobId), replies);
    }
    static QString jobDocumentPath(const QString& projectId, const QString& jobId) {
        return QStringLiteral("/v1/projects/%1/databases/(default)/documents/jobs/%2").arg(projectId, jobId);
    }

    const QList<RecordedRequest>& requests() const { return requests_; }
    // Compares the encoded path exactly, whatever the method or query, and keeps the order of
    // arrival.
    QList<RecordedRequest> requestsTo(const QString& path) const {
        QList<RecordedRequest> out;
        for (const auto& r : requests_)
            if (r.path == path) out.append(r);
        return out;
    }
    int count(const QString& path) const { return int(requestsTo(path).size()); }
    // Handlers stay registered, and a sequence goes on from where it stood.
    void clearRequests() { requests_.clear(); }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        RecordedRequest recorded;
        recorded.method = methodName(request.method());
        recorded.path = request.url().path(QUrl::FullyEncoded);
        recorded.query = request.url().query(QUrl::FullyEncoded);
        recorded.headers = request.headers();
        recorded.body = request.body();
        requests_.append(recorded);

        const auto it = handlers_.find(recorded.method + ' ' + recorded.path.toUtf8());
        // The handler runs on arrival, not after the delay, so a sequence advances in the order
        // requests come in.
        const FakeReply reply = it == handlers_.end() ? FakeReply::empty(404) : it->second(recorded);
        // The socket stays open and silent, so only the client's own time-out or the end of the
        // connection finishes the request.
        if (reply.hang) return true;
        // The client may hang up during the delay and the socket be deleted; the guarded pointer
        // then turns null and the callback does nothing.
        QPointer<QTcpSocket> target = socket;
        QTimer::singleShot(reply.delayMs, this, [target, reply] {
            if (!target) return;
            if (reply.drop) {
                target->abort();
                return;
            }
            QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
            if (!reply.contentType.isEmpty()) out += "Content-Type: " + reply.contentType + "\r\n";
            for (const auto& [name, value] : reply.extraHeaders) out += name + ": " + value + "\r\n";
            if (!reply.chunk.isEmpty()) {
                // No length is announced here, so the closing connection marks the end of the
                // body. A test can still declare a length of its own through extraHeaders, which
                // are already in the text.
                target->write(out + "Connection: close\r\n\r\n");
                stream(target, reply);
                return;
            }
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
            target->write(out);
        });
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    // Writes only while the client keeps up, so an endless reply costs the
    // server no memory.
    static void stream(QTcpSocket* socket, const FakeReply& reply) {
        // The timer is a child of the socket and dies with it, which keeps both raw pointers in
        // the lambda valid whenever it runs.
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qint64>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, reply] {
            if (reply.streamBytes >= 0 && *sent >= reply.streamBytes) {
                timer->stop();
                // Unlike abort, this sends what is still buffered before it closes.
                socket->disconnectFromHost();
                return;
            }
            // Above 1 MiB of unsent data this tick is skipped and not counted, so the buffer holds
            // at most that plus one chunk.
            if (socket->bytesToWrite() > (1 << 20)) return;
            socket->write(reply.chunk);
            *sent += reply.chunk.size();
        });
        timer->start(reply.intervalMs);
    }

    static QByteArray methodName(QHttpServerRequest::Method method) {
        switch (method) {
        case QHttpServerRequest::Method::Get: return "GET";
        case QHttpServerRequest::Method::Post: return "POST";
        case QHttpServerRequest::Method::Put: return "PUT";
        case QHttpServerRequest::Method::Delete: return "DELETE";
        // A handler for any other method, such as PATCH, has to be registered under "OTHER".
        default: return "OTHER";
        }
    }

    quint16 port_ = 0;
    std::map<QByteArray, Handler> handlers_;
    QList<RecordedRequest> requests_;
};

}  // namespace md::test
