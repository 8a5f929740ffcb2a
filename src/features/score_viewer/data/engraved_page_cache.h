// The names and the size cap of the kept pictures of engraved pages: one per
// score revision, layout width and transposition, so a picture is never
// shown for a score that changed since, nor at another width.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace md {

struct EngravedPageKey {
    // A hash of the score's content (and of the page's look): any edit makes
    // a new revision, and the same score opened again as another record
    // draws the same page.
    QByteArray revision;
    int width = 0;  // device pixels
    int transposition = 0;

    static QByteArray revisionOf(const QString& musicXml);
    // A text this long (in characters) takes a good part of a second to
    // hash: it is hashed on a worker, not on the window's thread.
    static constexpr qsizetype kHashedOnAWorkerFrom = qsizetype(4) << 20;
    // Only hex digits, digits and dashes: safe as a file name.
    QString fileName() const;
    bool operator==(const EngravedPageKey&) const = default;
};

struct EngravedPageEntry {
    QString fileName;
    qint64 bytes = 0;
    qint64 writtenMs = 0;
};

// The entries to remove, oldest first, so the rest take at most capBytes.
QStringList engravedPagesToEvict(std::vector<EngravedPageEntry> entries, qint64 capBytes);

}  // namespace md
