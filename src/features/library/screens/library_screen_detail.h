// What the library screen's pieces share: the name its log lines carry, the
// height of the narrow layout's pinned header, and the label, pill and route
// helpers their widgets are made with.
#pragma once
#include <QColor>
#include <QLabel>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include "core/async.h"
#include "routing/app_router.h"
#include "shared/widgets/outside_text.h"
#include "shared/widgets/toggle_pill.h"

namespace md::library_screen_detail {

inline const QString kLog = QStringLiteral("Library");
inline constexpr int kPinnedHeight = 66;

inline QLabel* label(const QString& text, int px, const QColor& colour, bool bold, QWidget* parent,
                     bool mono = false) {
    auto* l = new QLabel(parent);
    setOutsideText(l, text);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; %3 %4")
                         .arg(colour.name())
                         .arg(px)
                         .arg(bold ? QStringLiteral("font-weight: 700;") : QString(),
                              mono ? QStringLiteral("font-family: monospace; letter-spacing: 2px;")
                                   : QString()));
    return l;
}

inline void push(const QString& route) {
    Task<QVariant> pushing = AppRouter::instance().pushNamed(route);
    Q_UNUSED(pushing);
}

}  // namespace md::library_screen_detail
