#include "features/score_viewer/data/engraved_page_cache.h"

#include <QCryptographicHash>
#include <algorithm>

namespace md {

QByteArray EngravedPageKey::revisionOf(const QString& musicXml) {
    return QCryptographicHash::hash(musicXml.toUtf8(), QCryptographicHash::Sha256).toHex().left(40);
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
