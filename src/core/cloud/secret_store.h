// Where secrets (the session's refresh token) are kept between runs. The
// production store is the system keychain; tests hand in a store of their own.
// A store that cannot be reached throws SecretStoreError; callers degrade to
// "nothing stored" and log it.
#pragma once
#include <QString>
#include <optional>

#include "core/async.h"
#include "core/errors.h"

namespace md {

class SecretStoreError : public AppError {
public:
    using AppError::AppError;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored text, or nothing when no entry exists.
    virtual Task<std::optional<QString>> read(QString key) = 0;
    virtual Task<> write(QString key, QString value) = 0;
    // Removing an absent entry is not an error.
    virtual Task<> remove(QString key) = 0;
};

}  // namespace md
