/*
 * Answers the shell's navigation and footer questions from the arguments alone, without touching
 * widgets or the router. Selection and item taps both build on ownView, so an item's view and its
 * path in ownRoute must be kept in step. An empty route means the tap should do nothing.
 */
#include "shell/shell_logic.h"

#include <QUrl>

namespace md {

QString navItemLabel(ShellNavItem item) {
    switch (item) {
    case ShellNavItem::library: return QStringLiteral("Library");
    case ShellNavItem::academy: return QStringLiteral("Academy");
    case ShellNavItem::stagePiano: return QStringLiteral("Stage Piano");
    }
    return {};
}

namespace {
ShellView ownView(ShellNavItem item) {
    switch (item) {
    case ShellNavItem::library: return ShellView::library;
    case ShellNavItem::academy: return ShellView::academy;
    case ShellNavItem::stagePiano: return ShellView::pianoMode;
    }
    return ShellView::library;
}
QString ownRoute(ShellNavItem item) {
    switch (item) {
    case ShellNavItem::library: return QStringLiteral("/library");
    case ShellNavItem::academy: return QStringLiteral("/academy");
    case ShellNavItem::stagePiano: return QStringLiteral("/piano-mode");
    }
    return {};
}
}  // namespace

bool navItemSelected(ShellNavItem item, ShellView view) {
    // The score viewer lights up Library, but navItemTapRoute does not share this exception, so a
    // tap there still leads back to "/library".
    if (item == ShellNavItem::library && view == ShellView::scoreViewer) return true;
    return ownView(item) == view;
}

std::optional<QString> navItemTapRoute(ShellNavItem item, ShellView view) {
    if (ownView(item) == view) return std::nullopt;
    return ownRoute(item);
}

std::optional<QString> importTapRoute(ShellView view) {
    if (view == ShellView::importHub) return std::nullopt;
    return QStringLiteral("/import");
}

std::optional<QString> accountTapRoute(ShellView view) {
    if (view == ShellView::settings) return std::nullopt;
    return QStringLiteral("/settings");
}

QString accountFooterName(const std::optional<ShellAccount>& user) {
    // Tested before the names, so an anonymous account shows as a guest even if it carries a
    // display name.
    if (!user || user->isAnonymous) return QStringLiteral("Guest");
    if (!user->displayName.isEmpty()) return user->displayName;
    if (!user->email.isEmpty()) return user->email;
    return QStringLiteral("User");
}

std::optional<QVariantMap> findPlayingRecord(const QList<QVariantMap>& records, const std::optional<CurrentScore>& score) {
    if (!score) return std::nullopt;
    for (const QVariantMap& r : records) {
        const QString id = r.value(QStringLiteral("id")).toString();
        const QString hash = r.value(QStringLiteral("hash")).toString();
        // Either match is enough, so an earlier record with the same hash wins over a later one
        // with the same id. An unset id or hash is skipped and cannot match a record whose field
        // is missing and reads as an empty string.
        if ((score->id && *score->id == id) || (score->hash && *score->hash == hash)) return r;
    }
    return std::nullopt;
}

QString scoreRouteForRecord(const QVariantMap& record) {
    // Encoding keeps characters such as "&" inside the value: the id "a&b" becomes "a%26b".
    return QStringLiteral("/score?id=") +
           QString::fromLatin1(QUrl::toPercentEncoding(record.value(QStringLiteral("id")).toString()));
}

}  // namespace md
