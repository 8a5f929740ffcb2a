// The score page's own XML parser expands entities declared in a document
// type declaration (an entity used a thousand times can take gigabytes), and
// a MusicXML text never needs them: the page gets the text without it.
#pragma once
#include <QString>

namespace md {

// The text with the document type declaration of its prolog (and its
// internal subset) removed; unchanged when it has none. An unterminated
// declaration removes the rest of the text.
QString withoutDocumentTypeDeclaration(const QString& xml);

}  // namespace md
