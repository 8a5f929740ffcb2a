// Named method channels between the library and the host. A channel has two
// ends, Library and Host; invokeMethod on one end is answered by the handler
// set on the other end. Arguments and answers are QVariant (maps, lists,
// texts, numbers). A handler reports an expected failure by throwing
// PlatformException; a call with no handler on the other end fails with
// MissingPluginException ("not implemented").
#pragma once
#include <QString>
#include <QVariant>
#include <functional>

#include "core/async.h"
#include "core/errors.h"

namespace md {

struct MethodCall {
    QString method;
    QVariant arguments;
};

class PlatformException : public AppError {
public:
    PlatformException(QString code, QString message, QVariant details = {})
        : AppError(message), code_(std::move(code)), details_(std::move(details)) {}
    const QString& code() const { return code_; }
    const QVariant& details() const { return details_; }

private:
    QString code_;
    QVariant details_;
};

class MissingPluginException : public AppError {
public:
    MissingPluginException(const QString& method, const QString& channel)
        : AppError(QStringLiteral("No implementation found for method %1 on channel %2")
                       .arg(method, channel)) {}
};

// Thrown by a handler that has no case for the method: becomes "not implemented".
class NotImplemented : public std::exception {
public:
    const char* what() const noexcept override { return "not implemented"; }
};

using MethodHandler = std::function<Task<QVariant>(MethodCall call)>;

class MethodChannel {
public:
    enum class End { Library, Host };
    explicit MethodChannel(QString name, End end = End::Library)
        : name_(std::move(name)), end_(end) {}

    const QString& name() const { return name_; }

    // Calls the other end's handler; throws PlatformException or
    // MissingPluginException at the co_await.
    Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) const;
    // Sets (or with an empty function removes) this end's handler.
    void setMethodCallHandler(MethodHandler handler) const;
    bool hasHandler() const;

private:
    QString name_;
    End end_;
};

}  // namespace md
