// Tells the user, once per start, that damaged library data was cut off its
// box and kept in files beside it, so nothing vanishes without a word.
#pragma once
#include <QStringList>
#include <QWidget>

namespace md {

// Shows a snack bar on context's window naming the files; nothing when empty.
void tellAboutSetAsideData(QWidget* context, const QStringList& files);

}  // namespace md
