#include "features/score_viewer/data/engraved_page_cache.h"

#include <QCryptographicHash>
#include <algorithm>

namespace md {

QByteArray EngravedPageKey::revisionOf(const QString& scoreId, const QString& musicXml) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QByteArray id = scoreId.toUtf8();
    // The id's length first, so no id and content pair can pass for another.
    hash.addData(QByteArray::number(id.size()) + ':');
    hash.addData(id);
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
