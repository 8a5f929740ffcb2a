// How a session tells an academy lesson by its piece id, shared by the
// session's start and its completion.
#pragma once
#include <QString>
#include <QStringList>

namespace md::training_session_internal {

inline const QString kAcademyPrefix = QStringLiteral("academy:");

inline int academySection(const QString& pieceId) {
    const QStringList parts = pieceId.mid(kAcademyPrefix.size()).split(QLatin1Char('-'));
    if (parts.size() != 2) return 1;
    bool ok = false;
    const int section = parts.first().toInt(&ok);
    return ok ? section : 1;
}

}  // namespace md::training_session_internal
