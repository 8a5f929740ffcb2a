#include "shared/widgets/outside_text.h"

#include <QLabel>
#include <QTextDocument>

#include "core/display_text.h"

namespace md {

void setOutsideText(QLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    label->setText(displayText(text));
}

QString plainToolTip(const QString& text) {
    const QString shown = displayText(text);
    // Text that does not look like markup is shown as it is already.
    return Qt::mightBeRichText(shown) ? Qt::convertFromPlainText(shown, Qt::WhiteSpaceNormal)
                                      : shown;
}

}  // namespace md
