// Compares the application's build number with the release manifest, once
// per run; later calls return the remembered result without a request.
// Every failure is silent and reads as "no update".
#pragma once
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "core/async.h"
#include "features/update/update_info.h"
#include "features/update/update_manifest.h"
#include "network/url_policy.h"

namespace md {

struct UpdateServiceOptions {
    QString manifestUrl;                         // AppSettings::releaseManifestUrl
    QString platform = QStringLiteral("linux");  // AppSettings::updatePlatform
    std::function<QString()> ownBuildNumber;     // defaults to applicationBuildNumber
    std::chrono::milliseconds timeout{8000};     // connect and receive
    // For the manifest and for the offered address.
    UrlPolicy urlPolicy = UrlPolicy::secureOnly();

    static UpdateServiceOptions fromSettings();
};

// The build number of this program (core/build_info.h) as text.
QString applicationBuildNumber();

class UpdateService {
public:
    static UpdateService& instance();
    explicit UpdateService(UpdateServiceOptions options);

    Task<std::optional<UpdateInfo>> check();
    bool hasChecked() const { return checked_; }

private:
    Task<std::optional<UpdateInfo>> fetchOffer();

    UpdateServiceOptions options_;
    bool checked_ = false;
    std::optional<UpdateInfo> result_;
};

}  // namespace md
