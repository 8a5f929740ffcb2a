// Values as log lines show them. Every line is written with its control
// characters escaped ("\n", "\x1b", and bidi and zero-width characters as
// "\u202e"), so a value such as a file name can never start a line of its own
// or show reversed; long lists are cut.
#pragma once
#include <QString>
#include <QStringList>

namespace md::log {

// The text with its control characters escaped, as every log line is written.
QString escapeControls(const QString& text);
// ["a", "b", ... and 990 more]: at most `shown` items of a long list.
QString quotedList(const QStringList& items, int shown = 10);

}  // namespace md::log
