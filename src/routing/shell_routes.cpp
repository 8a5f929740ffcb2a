/*
 * Maps route names to shell views, views to their titles, and route arguments to a slug. The
 * functions keep no state besides a constant table and do not call each other. Unknown names fall
 * back to the library, whereas an unusable slug gives nothing.
 */
#include "routing/shell_routes.h"

#include <QVariantMap>

namespace md {

ShellView routeToShellView(const std::optional<QString>& routeName) {
    if (!routeName) return ShellView::library;
    // "/score?slug=moon" is looked up as "/score"; a name without "?" is used whole.
    const QString path = routeName->section(QLatin1Char('?'), 0, 0);
    // Built once, on the first call. The paths repeat those of routePath(), so a path changed
    // there must change here too, or its page silently shows the library.
    static const QList<QPair<QString, ShellView>> table{
        {QStringLiteral("/library"), ShellView::library},
        {QStringLiteral("/import"), ShellView::importHub},
        {QStringLiteral("/scan"), ShellView::scanner},
        {QStringLiteral("/audio-import"), ShellView::audioImport},
        {QStringLiteral("/settings"), ShellView::settings},
        {QStringLiteral("/piano-mode"), ShellView::pianoMode},
        {QStringLiteral("/score"), ShellView::scoreViewer},
        {QStringLiteral("/processing"), ShellView::processing},
        {QStringLiteral("/practice"), ShellView::trainingHub},
        {QStringLiteral("/discover"), ShellView::discover},
        {QStringLiteral("/academy"), ShellView::academy},
    };
    for (const auto& [p, v] : table)
        if (p == path) return v;
    return ShellView::library;
}

std::optional<QString> slugArgument(const QVariant& arguments) {
    if (arguments.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariant slug = arguments.toMap().value(QStringLiteral("slug"));
    // A missing slug is an invalid QVariant and stops here, as does a number, which is not
    // converted. An empty string is still returned as a value.
    if (slug.typeId() != QMetaType::QString) return std::nullopt;
    return slug.toString();
}

QString shellViewTitle(ShellView view) {
    switch (view) {
    case ShellView::library: return QStringLiteral("Library");
    case ShellView::pianoMode: return QStringLiteral("Stage Piano");
    case ShellView::settings: return QStringLiteral("Settings");
    case ShellView::scanner: return QStringLiteral("Scanner");
    case ShellView::processing: return QStringLiteral("Processing");
    case ShellView::audioImport: return QStringLiteral("Audio Import");
    case ShellView::scoreViewer: return QStringLiteral("Score");
    case ShellView::importHub: return QStringLiteral("Import");
    case ShellView::trainingHub: return QStringLiteral("Practice");
    case ShellView::discover: return QStringLiteral("Discover");
    case ShellView::academy: return QStringLiteral("Academy");
    }
    return {};
}

}  // namespace md
