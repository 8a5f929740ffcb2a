// Tells the user, once per start, that damaged library data was cut off its
// box and kept in files beside it, so nothing vanishes without a word.
#pragma once
#include <QStringList>
#include <QWidget>

namespace md {

// "Some library data was damaged: 13 records were kept and 1 was lost. ..."
// naming the files that keep the damaged bytes.
QString setAsideNoticeText(const QStringList& files, int kept, int lost);
// Shows that text in a snack bar on context's window; nothing when no files.
void tellAboutSetAsideData(QWidget* context, const QStringList& files, int kept, int lost);

}  // namespace md
