#include "features/score_viewer/data/engraved_page_cache.h"

#include <QCryptographicHash>
#include <algorithm>

namespace md {

namespace {
// A picture shows the page as the program drew it: when the page's own look
// changes (its scroll bar, its margins), this changes, and no picture of
// the old look is shown over the new live page.
constexpr char kPageLook[] = "page look 3\n";
}  // namespace

QByteArray EngravedPageKey::revisionOf(const QString& musicXml) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(kPageLook));
    hash.addData(musicXml.toUtf8());
    return hash.result().toHex().left(40);
}

QString EngravedPageKey::fileName() const {
    return QStringLiteral("%1-w%2-t%3.png")
        .arg(QString::fromLatin1(revision))
        .arg(width)
        .arg(transposition);
}

QStringList engravedPagesToEvict(std::vector<EngravedPageEntry> entries, qint64 capBytes) {
    qint64 total = 0;
    for (const EngravedPageEntry& e : entries) total += e.bytes;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const EngravedPageEntry& a, const EngravedPageEntry& b) {
                         return a.writtenMs < b.writtenMs;
                     });
    QStringList out;
    for (const EngravedPageEntry& e : entries) {
        if (total <= capBytes) break;
        out << e.fileName;
        total -= e.bytes;
    }
    return out;
}

}  // namespace md
