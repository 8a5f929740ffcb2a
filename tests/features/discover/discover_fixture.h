// A catalogue over the fake back end: the main API on 127.0.0.1, a fresh
// process scope of holders, and loaders that may fetch loopback http.
#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <memory>

#include "features/discover/data/discover_repository.h"
#include "features/discover/data/score_loader.h"
#include "features/discover/providers/discover_providers.h"
#include "network/dio_network_client.h"
#include "network/fake_backend_fixture.h"
#include "network/fake_credentials_fixture.h"

namespace md::test {

class CatalogueBackend {
public:
    CatalogueBackend() {
        resetDiscoverScope([this] { return std::make_shared<DiscoverRepository>(client()); });
        ScoreLoaderOptions loader;
        loader.urlPolicy = UrlPolicy{true, true};
        ScoreLoaderOptions::setDefaults(loader);
    }
    ~CatalogueBackend() {
        resetDiscoverScope();
        ScoreLoaderOptions::setDefaults(ScoreLoaderOptions{});
    }

    std::shared_ptr<RestClient> client() {
        NetworkClientDeps d;
        // With no server set up both addresses are empty, as on a fresh installation.
        d.addresses = {[this] { return serverSetUp ? api.baseUrl() : QString(); },
                       [this] { return serverSetUp ? api.baseUrl() : QString(); }};
        d.clientIds = std::make_shared<FixedClientId>(QStringLiteral("client-1"));
        d.idTokens = tokens;
        return std::make_shared<DioNetworkClient>(d);
    }
    DiscoverRepository repository() { return DiscoverRepository(client()); }

    static QJsonObject song(const QString& slug, bool hosted = true, const QString& direct = {}) {
        QJsonObject o{{"slug", slug},
                      {"title", "Song " + slug},
                      {"artist", "Artist"},
                      {"hasHostedScore", hosted},
                      {"aggregateDifficulty", "easy"}};
        if (!direct.isEmpty()) o.insert("directDownloadUrl", direct);
        return o;
    }
    static QJsonObject version(const QString& url,
                               const QString& format = QStringLiteral("musicxml")) {
        return QJsonObject{{"downloads", QJsonObject{{format, url}}}};
    }
    // GET detail of a slug: its song and the given versions.
    void serveDetail(const QString& slug, const QJsonObject& songJson, const QJsonArray& versions) {
        api.on("GET", DiscoverRepository::songPath(slug),
               FakeReply::json(QJsonObject{{"song", songJson}, {"versions", versions}}));
    }
    void serveSearch(const QJsonArray& songs, int total = -1) {
        QJsonObject body{{"songs", songs}};
        if (total >= 0) body.insert("total", total);
        api.on("GET", "/api/v1/scores/search", FakeReply::json(body));
    }

    FakeBackend api;
    bool serverSetUp = true;
    std::shared_ptr<FakeIdTokens> tokens = std::make_shared<FakeIdTokens>();
};

}  // namespace md::test
