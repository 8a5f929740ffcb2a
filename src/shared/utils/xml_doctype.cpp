/*
 * Cuts the declaration out by scanning characters, without parsing the XML. One scan walks the
 * prolog to find the declaration and a second finds its end; in both, an index of -1 means an
 * unterminated construct and stops the loop.
 */
#include "shared/utils/xml_doctype.h"

namespace md {
namespace {
// Index just past `close` found from `from`, or -1.
qsizetype pastNext(const QString& text, qsizetype from, QStringView close) {
    const qsizetype at = text.indexOf(close, from);
    return at < 0 ? -1 : at + close.size();
}

// Index just past the declaration that starts at `start` ("<!DOCTYPE"), or -1.
qsizetype endOfDoctype(const QString& text, qsizetype start) {
    bool inSubset = false;
    // Nine is the length of "<!DOCTYPE".
    qsizetype i = start + 9;
    while (i >= 0 && i < text.size()) {
        const QChar c = text[i];
        // A quoted value is skipped whole, so the marks in <!ENTITY a "]>"> end neither the subset
        // nor the declaration.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype close = text.indexOf(c, i + 1);
            i = close < 0 ? -1 : close + 1;
        } else if (inSubset && QStringView(text).mid(i).startsWith(u"<!--")) {
            i = pastNext(text, i + 4, u"-->");
        } else if (inSubset && QStringView(text).mid(i).startsWith(u"<?")) {
            i = pastNext(text, i + 2, u"?>");
        } else if (c == QLatin1Char('[') && !inSubset) {
            inSubset = true;
            ++i;
        } else if (c == QLatin1Char(']') && inSubset) {
            inSubset = false;
            ++i;
        } else if (c == QLatin1Char('>') && !inSubset) {
            // Inside the brackets a ">" closes only an inner declaration.
            return i + 1;
        } else {
            ++i;
        }
    }
    return -1;
}
}  // namespace

QString withoutDocumentTypeDeclaration(const QString& xml) {
    // Walk the prolog only: a "<!DOCTYPE" inside the document is text.
    qsizetype i = 0;
    while (i >= 0 && i < xml.size()) {
        const QStringView rest = QStringView(xml).mid(i);
        // The byte order mark is not a space to isSpace, so it is named separately.
        if (xml[i].isSpace() || xml[i] == QChar(0xFEFF)) {
            ++i;
        } else if (rest.startsWith(u"<?")) {
            i = pastNext(xml, i + 2, u"?>");
        } else if (rest.startsWith(u"<!--")) {
            i = pastNext(xml, i + 4, u"-->");
        } else if (rest.startsWith(u"<!DOCTYPE")) {
            const qsizetype end = endOfDoctype(xml, i);
            if (end < 0) return xml.left(i);
            return xml.left(i) + xml.mid(end);
        } else {
            // Anything else, such as the root element's tag, ends the prolog.
            break;
        }
    }
    return xml;
}

}  // namespace md
