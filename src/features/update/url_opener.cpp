/*
 * Passes an address to the desktop's own handler. open does not repeat the policy test, so callers
 * ask canOpen first, as the update dialog does.
 */
#include "features/update/url_opener.h"

#include <QDesktopServices>

#include "core/log.h"
#include "network/url_policy.h"

namespace md {
namespace {

class DesktopUrlOpener final : public UrlOpener {
public:
    bool canOpen(const QUrl& url) const override { return UrlPolicy::secureOnly().allows(url); }
    void open(const QUrl& url) override {
        if (!QDesktopServices::openUrl(url))
            log::write(QStringLiteral("Update"), QStringLiteral("the desktop could not open the update address"));
    }
};

}  // namespace

std::shared_ptr<UrlOpener> UrlOpener::desktop() {
    // Made at the first call and then shared by all callers.
    static auto opener = std::make_shared<DesktopUrlOpener>();
    return opener;
}

}  // namespace md
