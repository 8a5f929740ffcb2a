// The settings screen's texts and rules, apart from its widgets.
#pragma once
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

#include "core/async.h"
#include "features/auth/auth_service.h"

namespace md {

// "Not signed in.", "Signed in as a guest." or "Signed in as ...".
QString settingsStatusLine(const std::optional<AuthUser>& user);
// The message that refuses a display name, or nothing when it is valid
// (1 to 30 characters after trimming).
std::optional<QString> validateDisplayName(const QString& text);

// Sends the experience points with the new name to the leagues service;
// filled in at start-up with the leagues service. Never throws.
struct SettingsHooks {
    std::function<Task<>()> syncXp;
    // The account's photo from its address (https only, no credentials, a
    // size cap, time-outs); a null image when it cannot be had. Unset: the
    // header keeps the account icon.
    std::function<Task<QImage>(QString url)> loadPhoto;
};
SettingsHooks& settingsHooks();

}  // namespace md
