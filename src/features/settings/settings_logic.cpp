/*
 * Builds the account status text, checks display names and holds the process-wide hooks. The two
 * text functions depend on their arguments alone, while every caller of settingsHooks() shares one
 * object.
 */
#include "features/settings/settings_logic.h"

namespace md {

QString settingsStatusLine(const std::optional<AuthUser>& user) {
    if (!user) return QStringLiteral("Not signed in.");
    if (user->isAnonymous) return QStringLiteral("Signed in as a guest.");
    // Present means set (a null text is absent); an empty name still counts.
    if (!user->displayName.isNull() && !user->email.isNull())
        return QStringLiteral("Signed in as ") + user->displayName + QStringLiteral(" (") + user->email +
               QStringLiteral(").");
    // Reached when the name or the email is missing: the one that is set is used, and the uid if
    // neither is.
    QString who = user->uid;
    if (!user->email.isNull())
        who = user->email;
    else if (!user->displayName.isNull())
        who = user->displayName;
    return QStringLiteral("Signed in as ") + who + QStringLiteral(".");
}

std::optional<QString> validateDisplayName(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("Name cannot be empty");
    // Counts UTF-16 units, so 30 pass and 31 are refused; an emoji usually takes two or more.
    if (trimmed.size() > 30) return QStringLiteral("Name must be 30 characters or less");
    return std::nullopt;
}

SettingsHooks& settingsHooks() {
    static SettingsHooks hooks;
    return hooks;
}

}  // namespace md
