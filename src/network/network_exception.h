// The error type of the REST layer: the message shown to the user and the
// HTTP status when the failure came from a response.
#pragma once
#include <optional>

#include "core/errors.h"

namespace md {

class NetworkException : public AppError {
public:
    explicit NetworkException(QString message, std::optional<int> statusCode = std::nullopt)
        : AppError(std::move(message)), statusCode_(statusCode) {}
    std::optional<int> statusCode() const { return statusCode_; }

private:
    std::optional<int> statusCode_;
};

}  // namespace md
