// Downloads a catalogue score file with a plain client of its own (no
// headers, no interceptors) and returns its MusicXML text. The addresses
// come from the server, so only https is fetched (no scheme-changing
// redirect), with a size cap, time-outs and a deadline. Failures pass unchanged
// (HttpClientError, ScoreFormatError); each caller words its own message.
#pragma once
#include <QString>
#include <chrono>

#include "core/async.h"
#include "network/url_policy.h"

namespace md {

struct ScoreLoaderOptions {
    std::chrono::milliseconds connectTimeout{30000};
    std::chrono::milliseconds receiveTimeout{120000};
    // A file that trickles in ends here, and frees its caller.
    std::chrono::milliseconds deadline{std::chrono::minutes(3)};
    qint64 maxBytes = 64LL * 1024 * 1024;
    UrlPolicy urlPolicy = UrlPolicy::secureDownloads();

    // What every new loader takes unless given other options (tests allow
    // loopback http here).
    static ScoreLoaderOptions defaults();
    static void setDefaults(ScoreLoaderOptions options);
};

class ScoreLoader {
public:
    explicit ScoreLoader(ScoreLoaderOptions options = ScoreLoaderOptions::defaults());
    Task<QString> fetchMusicXml(QString url);

private:
    ScoreLoaderOptions options_;
};

}  // namespace md
