// Errors of the local store. Each carries the text shown to the user.
#pragma once
#include "core/errors.h"

namespace md {

// A box could not be opened, read or written, or a key or value cannot be stored.
class HiveError : public AppError {
public:
    using AppError::AppError;
};

// A stored value was not of the type the caller asked for.
class HiveTypeError : public AppError {
public:
    using AppError::AppError;
};

}  // namespace md
