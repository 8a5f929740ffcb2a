/*
 * Supplies the process-wide default credential sources. The default token source keeps no token
 * itself; it forwards each call to whatever sits in one static slot, which installIdTokenSource
 * overwrites.
 */
#include "network/credential_sources.h"

#include "hive/hive_service.h"

namespace md {
namespace {

class HiveClientIdSource final : public ClientIdSource {
public:
    QString clientId() override { return HiveService::instance().getOrCreateClientId(); }
};

// Returned by reference, so the same function serves to read and to replace the slot, which starts
// null.
std::shared_ptr<IdTokenSource>& installedTokenSource() {
    static std::shared_ptr<IdTokenSource> source;
    return source;
}

class InstalledTokenSource final : public IdTokenSource {
public:
    Task<std::optional<QString>> idToken() override {
        // Held for the wait: a source installed meanwhile replaces it only later.
        const std::shared_ptr<IdTokenSource> source = installedTokenSource();
        if (!source) co_return std::nullopt;
        auto task = source->idToken();
        co_return co_await std::move(task);
    }
};

}  // namespace

std::shared_ptr<ClientIdSource> defaultClientIdSource() {
    static auto source = std::make_shared<HiveClientIdSource>();
    return source;
}

std::shared_ptr<IdTokenSource> defaultIdTokenSource() {
    static auto source = std::make_shared<InstalledTokenSource>();
    return source;
}

// Null empties the slot, and later calls then yield no token.
void installIdTokenSource(std::shared_ptr<IdTokenSource> source) {
    installedTokenSource() = std::move(source);
}

}  // namespace md
