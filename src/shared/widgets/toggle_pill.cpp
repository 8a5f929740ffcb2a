/*
 * Builds a tool button that keeps its own on and off state and switches colours through the
 * stylesheet's checked rule, so callers need no repaint code.
 */
#include "shared/widgets/toggle_pill.h"

#include <QToolButton>

namespace md {

QToolButton* togglePill(const QString& objectName, const QString& text, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setText(text);
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid #DDD3BA; border-radius: 14px; padding: 5px 12px;"
        " color: #5C6470; background: transparent; }"
        "QToolButton:checked { background: #0A1422; color: #FBF8F1; border-color: #0A1422; }"));
    return b;
}

}  // namespace md
