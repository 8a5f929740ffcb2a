/*
 * Removes the document type declaration first, then declares the used staves on that result.
 */
#include "shared/utils/engraving_text.h"

#include "shared/utils/used_staves.h"
#include "shared/utils/xml_doctype.h"

namespace md {

QString scoreTextForEngraving(const QString& musicXml) {
    return withUsedStavesDeclared(withoutDocumentTypeDeclaration(musicXml));
}

}  // namespace md
