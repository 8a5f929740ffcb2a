// Typed errors. Every expected failure derives from AppError and carries the
// text shown to the user unchanged; what() gives the same text in UTF-8.
#pragma once
#include <QString>
#include <exception>

namespace md {

class AppError : public std::exception {
public:
    explicit AppError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// A programming or state error whose text is fixed by the caller (the
// equivalent of a state error); still carries a readable message.
class StateError : public AppError {
public:
    using AppError::AppError;
};

// Text of any exception for log lines.
QString errorText(const std::exception& e);

}  // namespace md
