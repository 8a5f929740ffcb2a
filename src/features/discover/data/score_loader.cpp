/*
 * Fetches one score per call over a fresh engine, built from options the loader copied when it was
 * made, and turns the response body into MusicXML text.
 */
#include "features/discover/data/score_loader.h"

#include "features/discover/data/catalog_archive.h"
#include "network/http_engine.h"

namespace md {
namespace {
ScoreLoaderOptions& defaultOptions() {
    static ScoreLoaderOptions options;
    return options;
}
}  // namespace

ScoreLoaderOptions ScoreLoaderOptions::defaults() {
    return defaultOptions();
}
// Loaders that already exist keep their own copy; only later ones see the change.
void ScoreLoaderOptions::setDefaults(ScoreLoaderOptions options) {
    defaultOptions() = options;
}

ScoreLoader::ScoreLoader(ScoreLoaderOptions options) : options_(options) {}

Task<QString> ScoreLoader::fetchMusicXml(QString url) {
    HttpEngineOptions engineOptions;
    engineOptions.connectTimeout = options_.connectTimeout;
    engineOptions.receiveTimeout = options_.receiveTimeout;
    engineOptions.deadline = options_.deadline;
    engineOptions.maxBodyBytes = options_.maxBytes;
    engineOptions.urlPolicy = options_.urlPolicy;
    HttpEngine engine(engineOptions);
    HttpRequest request;
    // Strict parsing leaves a malformed address invalid instead of repairing it.
    request.url = QUrl(url, QUrl::StrictMode);
    Task<HttpResponse> sending = engine.send(request);
    const HttpResponse response = co_await std::move(sending);
    co_return catalogMusicXml(response.body);
}

}  // namespace md
