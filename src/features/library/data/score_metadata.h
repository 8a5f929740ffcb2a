// Display readers of a library record: title, key name, tempo and measure
// count. They never fail. Readers of a record cache by the record's id and
// its text's identity, so a repaint costs a lookup; readers of a bare text
// cache by a digest of it (never by a hash code, so two texts never share an
// entry). Rule: UI event loop only.
#pragma once
#include <QString>
#include <QVariantMap>

namespace md {

class ScoreMetadata {
public:
    // "title" when non-empty, else "Score " and the origin id's first eight
    // characters in upper case.
    static QString displayTitle(const QVariantMap& record);
    static QString parseKey(const QString& musicXml);
    static int parseTempo(const QString& musicXml);
    static int measureCount(const QString& musicXml);
    // The same of a library record's "musicXml"; a record given a new text
    // is read again.
    static QString keyOf(const QVariantMap& record);
    static int tempoOf(const QVariantMap& record);
    static int measuresOf(const QVariantMap& record);

    // The name of a key signature, "C Major" outside -7..7.
    static QString keyName(int fifths, bool minor);
    // How many distinct texts have been parsed (for tests of the caches).
    static int cachedTextCount();
    // How many whole texts have been digested (for tests of the caches).
    static int textDigestCount();
};

}  // namespace md
