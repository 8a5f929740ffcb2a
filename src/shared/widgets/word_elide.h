// Cutting a line of text to a width without cutting a word: whole words are
// kept and an ellipsis follows the last one that fits. Only a first word that
// is too long on its own is cut inside.
#pragma once
#include <QFontMetrics>
#include <QString>

namespace md {

QString elideAtWord(const QFontMetrics& metrics, const QString& text, int width);

}  // namespace md
