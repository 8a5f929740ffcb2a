// Fakes for the REST client's credential sources.
#pragma once
#include <stdexcept>

#include "network/credential_sources.h"

namespace md::test {

class FixedClientId final : public ClientIdSource {
public:
    explicit FixedClientId(QString id) : id_(std::move(id)) {}
    QString clientId() override { return id_; }

private:
    QString id_;
};

// A token, no session (nothing), or a failure.
class FakeIdTokens final : public IdTokenSource {
public:
    std::optional<QString> token;
    QString failure;  // non-empty: idToken throws with this text
    int calls = 0;

    Task<std::optional<QString>> idToken() override {
        ++calls;
        if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
        co_return std::optional<QString>(token);  // a copy: co_return moves from lvalues
    }
};

inline constexpr const char* kSecretIdToken = "eyJ-secret-id-token-0123456789";
inline constexpr const char* kSecretRefreshToken = "refresh-token-AMf-9876543210";

}  // namespace md::test
