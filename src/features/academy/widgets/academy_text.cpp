/*
 * Makes a QLabel for server-supplied text: setOutsideText fills it in, then font, wrapping and
 * colour follow, with a transparent background so the parent's painting shows through.
 */
#include "features/academy/widgets/academy_text.h"
#include "shared/widgets/outside_text.h"

namespace md {

QLabel* academyText(const QString& text, const QFont& font, const QString& color, QWidget* parent,
                    bool wrap) {
    auto* l = new QLabel(parent);
    setOutsideText(l, text);  // lesson texts come from the server
    l->setFont(font);
    l->setWordWrap(wrap);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    return l;
}

}  // namespace md
