// The shell's decisions, apart from its widgets: which navigation item is
// selected, where a tap leads, whose name the account footer shows and which
// record the now-playing footer belongs to.
#pragma once
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "routing/shell_view.h"
#include "shell/shell_sources.h"

namespace md {

enum class ShellNavItem { library, academy, stagePiano };

QString navItemLabel(ShellNavItem item);
bool navItemSelected(ShellNavItem item, ShellView view);
// The route a tap replaces the current one with, or nothing while the
// shell shows that item's own view.
std::optional<QString> navItemTapRoute(ShellNavItem item, ShellView view);
// "/import" unless the import hub is shown.
std::optional<QString> importTapRoute(ShellView view);
// "/settings" unless settings is shown.
std::optional<QString> accountTapRoute(ShellView view);

// "Guest", else display name, else e-mail, else "User".
QString accountFooterName(const std::optional<ShellAccount>& user);

// The first record (newest first) whose "id" equals the score's id or whose
// "hash" equals its hash; nothing when no score is held or none matches.
std::optional<QVariantMap> findPlayingRecord(const QList<QVariantMap>& records,
                                             const std::optional<CurrentScore>& score);
// "/score?id=" and the URI-encoded record id.
QString scoreRouteForRecord(const QVariantMap& record);

}  // namespace md
