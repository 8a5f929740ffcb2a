// Every engraving the app makes (the viewer, exported pages, video sheets)
// hands the score page the same text, so they all show the same staves.
#pragma once
#include <QString>

namespace md {

// The score as the page engraves it: without a document type declaration,
// and with each part declaring every staff its notes use.
QString scoreTextForEngraving(const QString& musicXml);

}  // namespace md
