/*
 * Shortens a score in one pass over its text, without building a tree. The walk tracks element
 * depth to find parts directly under the root and measures directly under a part, and notes for
 * each long part the range from its first surplus measure to its closing tag. The result is the
 * original text with those ranges left out. Whenever the walk meets something it cannot follow,
 * the whole input is returned instead of a partial cut.
 */
#include "shared/utils/engraved_measures.h"

#include <QList>
#include <QStringView>
#include <utility>

namespace md {
namespace {

// A tag's local name: what follows its prefix, up to space, '/' or '>'.
QStringView localNameAt(QStringView text, qsizetype from) {
    qsizetype end = from;
    while (end < text.size()) {
        const QChar c = text[end];
        if (c.isSpace() || c == u'/' || c == u'>') break;
        ++end;
    }
    QStringView name = text.sliced(from, end - from);
    // With a prefix, "m:part" gives "part"; without one the name is returned whole.
    const qsizetype colon = name.lastIndexOf(u':');
    return colon < 0 ? name : name.sliced(colon + 1);
}

// Where a start tag beginning at `from` ends (past its '>'), quotes minded; -1 if never.
qsizetype startTagEnd(QStringView text, qsizetype from, bool* empty) {
    QChar quote;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        // XML allows a bare '>' inside an attribute value, so one between quotes must not end the
        // tag. Only the same kind of quote closes the value.
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            *empty = i > from && text[i - 1] == u'/';
            return i + 1;
        }
    }
    return -1;
}

// Past a document type declaration at `from`, its internal subset minded.
qsizetype doctypeEnd(QStringView text, qsizetype from) {
    // Declarations in the internal subset have their own '>', so only one outside the square
    // brackets ends the document type.
    int brackets = 0;
    QChar quote;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'[') {
            ++brackets;
        } else if (c == u']') {
            --brackets;
        } else if (c == u'>' && brackets <= 0) {
            return i + 1;
        }
    }
    return -1;
}

// Gives -1 when the marker never comes, which the caller takes as unreadable text.
qsizetype pastMarker(QStringView text, qsizetype from, QStringView marker) {
    const qsizetype at = text.indexOf(marker, from);
    return at < 0 ? -1 : at + marker.size();
}

}  // namespace

EngravedMeasures engravedMeasuresOf(const QString& musicXml, int kept) {
    const auto unchanged = [&musicXml] { return EngravedMeasures{musicXml, 0}; };
    // Most scores are far shorter: a quick count spares them the walk below.
    if (musicXml.count(QLatin1String("<measure")) <= kept) return unchanged();

    const QStringView text(musicXml);
    QList<std::pair<qsizetype, qsizetype>> dropped;  // [from, to) of the text
    int depth = 0;
    bool partwise = false;
    int partIndex = -1;
    int measuresInPart = 0;
    int measuresInFirstPart = 0;
    // Start of the surplus in the current part, or -1 while there is none.
    qsizetype cutFrom = -1;
    qsizetype i = 0;
    while (true) {
        const qsizetype open = text.indexOf(u'<', i);
        if (open < 0 || open + 1 >= text.size()) break;
        const QChar next = text[open + 1];
        if (next == u'?') {
            i = pastMarker(text, open + 2, u"?>");
        } else if (text.sliced(open).startsWith(u"<!--")) {
            i = pastMarker(text, open + 4, u"-->");
        } else if (text.sliced(open).startsWith(u"<![CDATA[")) {
            i = pastMarker(text, open + 9, u"]]>");
        } else if (next == u'!') {
            i = doctypeEnd(text, open + 2);
        } else if (next == u'/') {
            --depth;
            if (depth < 0) return unchanged();
            // The depth has already been lowered, so 1 means this tag closes a child of the root.
            // The range stops at the tag's '<', which keeps the closing tag in the result.
            if (depth == 1 && cutFrom >= 0 && localNameAt(text, open + 2) == u"part") {
                dropped.append({cutFrom, open});
                cutFrom = -1;
            }
            i = text.indexOf(u'>', open);
            if (i >= 0) ++i;
        } else {
            bool empty = false;
            const qsizetype end = startTagEnd(text, open + 1, &empty);
            if (end < 0) return unchanged();
            const QStringView name = localNameAt(text, open + 1);
            if (depth == 0) {
                partwise = name == u"score-partwise";
                if (!partwise) return unchanged();
            } else if (depth == 1 && name == u"part") {
                ++partIndex;
                measuresInPart = 0;
            } else if (depth == 2 && partIndex >= 0 && name == u"measure") {
                ++measuresInPart;
                if (partIndex == 0) ++measuresInFirstPart;
                // Only the first surplus measure sets the start. With `kept` at 2, the third
                // measure marks it and the fourth and later ones leave it where it is.
                if (measuresInPart == kept + 1) cutFrom = open;
            }
            // A self-closing tag has no end tag to lower the depth again, yet an empty measure has
            // still been counted above.
            if (!empty) ++depth;
            i = end;
        }
        if (i < 0) return unchanged();
    }
    // The quick count covers all parts together, so two parts of 1500 measures pass it with a
    // bound of 2000 though neither is too long; nothing is dropped then. Unbalanced tags end here
    // too.
    if (!partwise || depth != 0 || cutFrom >= 0 || dropped.isEmpty()) return unchanged();

    QString cut;
    qsizetype keptSize = musicXml.size();
    for (const auto& [from, to] : dropped) keptSize -= to - from;
    cut.reserve(keptSize);
    qsizetype from = 0;
    // The ranges were noted in text order and do not overlap, so copying the gaps between them and
    // then the tail rebuilds the score.
    for (const auto& [dropFrom, dropTo] : dropped) {
        cut += text.sliced(from, dropFrom - from);
        from = dropTo;
    }
    cut += text.sliced(from);
    return EngravedMeasures{std::move(cut), measuresInFirstPart};
}

}  // namespace md
