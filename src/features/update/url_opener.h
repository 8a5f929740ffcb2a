// Opens an address in the desktop's browser; tests hand in a fake.
#pragma once
#include <QUrl>
#include <memory>

namespace md {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool canOpen(const QUrl& url) const = 0;
    virtual void open(const QUrl& url) = 0;
    // QDesktopServices; only https addresses.
    static std::shared_ptr<UrlOpener> desktop();
};

}  // namespace md
