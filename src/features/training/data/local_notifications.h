// Notifications shown by the application itself on the desktop.
#pragma once
#include <QString>
#include <functional>
#include <optional>

#include "core/async.h"

namespace md {

class LocalNotifications {
public:
    using ClickHandler = std::function<void(const std::optional<QString>& payload)>;
    virtual ~LocalNotifications() = default;
    virtual Task<> initialize(ClickHandler onClick) = 0;
    virtual Task<> show(int id, const QString& title, const QString& body,
                        std::optional<QString> payload) = 0;
};

}  // namespace md
