// Display readers of a library record: title, key name, tempo and measure
// count. They never fail. Readers of a record cache by the record's id and
// its text's identity, so a repaint costs a lookup; readers of a bare text
// cache by a digest of it (never by a hash code, so two texts never share an
// entry), and one parse of a text fills all three. Rule: UI event loop only.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <pugixml.hpp>

#include "core/async.h"
#include "core/notifier.h"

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
    // The tempo as every place shows it: "72 BPM", or "120 BPM (default)"
    // when the file gave the reader no tempo of its own.
    static QString tempoTextOf(const QVariantMap& record);
    // The record's "musicXml" lower-cased for searching, computed once per text.
    static QString searchTextOf(const QVariantMap& record);
    // Whether the record's text lower-cased holds `lowerQuery`. A long text
    // (kReadAheadFrom) of a record with an id is lower-cased and searched on
    // a worker: nothing until that lands, when searchRead() changes.
    static std::optional<bool> textHolds(const QVariantMap& record, const QString& lowerQuery);
    static NotifierBase& searchRead();
    // Drops what is kept for a record (it was deleted).
    static void forget(const QString& recordId);

    // The name of a key signature, "C Major" outside -7..7.
    static QString keyName(int fifths, bool minor);
    // How many distinct texts have been parsed (for tests of the caches).
    static int cachedTextCount();
    // How many whole texts have been digested (for tests of the caches).
    static int textDigestCount();
    // How many times a text was parsed for these readers (for tests).
    static int parseCount();

    // What the three readers give, from one document (any thread).
    struct Facts {
        QString key;
        int tempo = 120;
        int measures = 0;
        bool tempoIsDefault = true;  // `tempo` is the reader's default, not the file's
    };
    static Facts read(const pugi::xml_document& doc);
    // The cache key of a text (any thread).
    static QByteArray digestOf(const QString& musicXml);
    // Stores what was read elsewhere (an import's worker) so the readers
    // need not parse the text again.
    static void remember(const QString& musicXml, const QByteArray& digest, const Facts& facts);
    // Texts this long (in characters) are read ahead by readLongTextsAhead.
    static constexpr qsizetype kReadAheadFrom = qsizetype(1) << 20;
    // Reads the facts of the long texts among `texts` on a worker and
    // remembers them, so that the readers asked on the window's thread
    // about those same texts (shared copies) find them and parse nothing.
    // A text already being read is left to that read.
    static Task<> readLongTextsAhead(QStringList texts);
    // Whether the record's readers answer without reading a long text on
    // this thread. When not, its text is being read on a worker (started
    // here if need be) and factsRead() changes once it lands.
    static bool factsReady(const QVariantMap& record);
    static NotifierBase& factsRead();
};

}  // namespace md
