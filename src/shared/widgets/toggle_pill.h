// The rounded, checkable text button the library's filters and the
// catalogue's level strip share: outlined when off, filled dark when on.
#pragma once
#include <QString>

class QToolButton;
class QWidget;

namespace md {

QToolButton* togglePill(const QString& objectName, const QString& text, QWidget* parent);

}  // namespace md
