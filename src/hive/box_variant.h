// Conversion between box values and QVariant, for the store's Qt-facing API.
// Texts and lists of texts map to QString and QStringList, integers to
// qint64, maps to QVariantMap (keys as text).
#pragma once
#include <QVariant>

#include "hive/box_value.h"

namespace md {

QVariant toVariant(const BoxValue& value);
// Throws HiveTypeError for a QVariant type the store cannot hold.
BoxValue fromVariant(const QVariant& value);

inline BoxValue textValue(const QString& s) { return BoxValue::text(s.toUtf8().toStdString()); }
inline QString toQString(const BoxValue& v) { return QString::fromUtf8(v.asString().data(), qsizetype(v.asString().size())); }
// A short name of the value's type for messages ("text", "integer", ...).
QString typeName(BoxValue::Type type);

}  // namespace md
