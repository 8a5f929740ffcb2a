// The REST client against two fake services, the main and the machine-
// learning one, with a signed-in user whose token must never be logged.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "network/dio_network_client.h"
#include "network/fake_backend_fixture.h"
#include "network/fake_credentials_fixture.h"
#include "network/network_exception.h"
#include "support/test_support.h"

namespace md::test {

class TwoServicesTest : public ::testing::Test {
protected:
    TwoServicesTest() { tokens->token = QString::fromLatin1(kSecretIdToken); }

    // `trailingSlash`: the configured addresses end with "/".
    NetworkClientDeps deps(bool trailingSlash = false) {
        NetworkClientDeps d;
        const QString suffix = trailingSlash ? QStringLiteral("/") : QString();
        d.addresses = {[this, suffix] { return mainApi.baseUrl() + suffix; },
                       [this, suffix] { return mlApi.baseUrl() + suffix; }};
        d.clientIds = std::make_shared<FixedClientId>(QStringLiteral("client-1"));
        d.idTokens = tokens;
        return d;
    }

    NetworkException expectFailure(Task<QJsonValue> task) {
        try {
            run(std::move(task));
        } catch (const NetworkException& e) {
            return e;
        }
        ADD_FAILURE() << "no NetworkException";
        return NetworkException(QString());
    }

    LogCapture logs;
    FakeBackend mainApi;
    FakeBackend mlApi;
    std::shared_ptr<FakeIdTokens> tokens = std::make_shared<FakeIdTokens>();
};

}  // namespace md::test
