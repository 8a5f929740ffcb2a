// SecretStore over the system keychain (QtKeychain: Secret Service or
// KWallet). Never falls back to a plain file.
#pragma once
#include "core/cloud/secret_store.h"

namespace md {

class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Melodrift"));
    Task<std::optional<QString>> read(QString key) override;
    Task<> write(QString key, QString value) override;
    Task<> remove(QString key) override;

private:
    QString service_;
};

}  // namespace md
