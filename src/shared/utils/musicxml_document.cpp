#include "shared/utils/musicxml_document.h"

#include <QXmlStreamReader>

namespace md {

MusicXmlCheck checkMusicXmlDocument(const QString& text) {
    QXmlStreamReader reader(text);
    // Plain XML well-formedness: a prefix without its declaration is no
    // reason to turn a score away.
    reader.setNamespaceProcessing(false);
    QString root;
    // The stream reader checks everything up to the end (one root, closed
    // tags, declared entities, legal characters) without building a tree.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isDTD() && !reader.entityDeclarations().isEmpty())
            return {false, QStringLiteral("the document type declares entities"), true};
        if (root.isEmpty() && reader.isStartElement()) root = reader.qualifiedName().toString();
    }
    if (reader.hasError())
        return {false, QStringLiteral("%1 (line %2, column %3)")
                           .arg(reader.errorString())
                           .arg(reader.lineNumber())
                           .arg(reader.columnNumber())};
    if (root.isEmpty()) return {false, QStringLiteral("no root element")};
    if (root != QStringLiteral("score-partwise") && root != QStringLiteral("score-timewise"))
        return {false, QStringLiteral("the root element is \"%1\"").arg(root.left(64))};
    return {true, {}};
}

}  // namespace md
