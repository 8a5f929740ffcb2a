// Errors of the job protocol besides NetworkException.
#pragma once
#include <chrono>

#include "core/errors.h"

namespace md {

// A job document member of the wrong type.
class JobDocumentTypeError : public AppError {
public:
    using AppError::AppError;
};

// The job document could not be followed (the listener failed).
class JobDocumentError : public AppError {
public:
    using AppError::AppError;
};

// The job did not leave the queue (or never appeared) in time.
class JobStartTimeoutException : public AppError {
public:
    JobStartTimeoutException(QString message, std::chrono::milliseconds duration)
        : AppError(std::move(message)), duration_(duration) {}
    std::chrono::milliseconds duration() const { return duration_; }

private:
    std::chrono::milliseconds duration_;
};

// The job left the queue but did not end in time.
class JobRunTimeoutException : public AppError {
public:
    JobRunTimeoutException(QString message, std::chrono::milliseconds duration)
        : AppError(std::move(message)), duration_(duration) {}
    std::chrono::milliseconds duration() const { return duration_; }

private:
    std::chrono::milliseconds duration_;
};

}  // namespace md
