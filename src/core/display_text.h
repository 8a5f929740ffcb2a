// Outside text (titles, file names, names from the server) for display:
// without the invisible characters that reorder or hide what it shows, so
// "gnp.exe" behind a right-to-left override cannot read as "exe.png".
#pragma once
#include <QString>

namespace md {

// Bidirectional embeddings, overrides, isolates and marks, and zero-width
// spaces, joiners and byte-order marks.
bool isHiddenFormatCharacter(char16_t c);

// The text without those characters.
QString displayText(const QString& text);

// The same, showing at most `limit` characters (UTF-16 units, a surrogate
// pair never split): a longer text ends in "…" after its first limit - 1.
QString displayText(const QString& text, qsizetype limit);

}  // namespace md
