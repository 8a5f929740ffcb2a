// Some engravings name a second staff on their notes and clefs but never
// declare it with <staves>; the engraver then folds both hands onto one
// staff. The page is handed a score whose parts declare every staff they use.
#pragma once
#include <QString>

namespace md {

// The text with each part's staff count raised to the highest staff number
// its notes, clefs and directions name; the very same text when no part needs
// it or the text is not a partwise score.
QString withUsedStavesDeclared(const QString& musicXml);

}  // namespace md
