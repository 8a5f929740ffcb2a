// Text from outside the program (file names, titles, names and texts from
// the server) in widgets: always plain text, since labels and tooltips would
// otherwise read "<b>" or "<img>" as markup, and without the hidden bidi and
// zero-width characters that disguise what it says.
#pragma once
#include <QString>

class QLabel;

namespace md {

void setOutsideText(QLabel* label, const QString& text);

// For setToolTip: tooltips take markup whenever the text looks like it.
QString plainToolTip(const QString& text);

}  // namespace md
