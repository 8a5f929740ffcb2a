// The settings screen's texts and rules, apart from its widgets.
#pragma once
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
};
SettingsHooks& settingsHooks();

}  // namespace md
