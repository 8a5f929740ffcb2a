// The six separated stems; wire strings equal the names.
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace md {

enum class StemType { vocals, drums, bass, other, guitar, piano };
QString toWireString(StemType type);
QString displayLabel(StemType type);  // "Vocals", "Drums", ...
std::optional<StemType> stemTypeFromString(const QString& text);
const QList<StemType>& allStemTypes();

struct Stem {
    StemType type = StemType::other;
    QByteArray bytes;
};

}  // namespace md
