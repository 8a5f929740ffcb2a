/*
 * Converts stored values to QVariant and back, switching on the stored type one way and on the
 * QMetaType id the other. Containers recurse element by element, so nesting in the data becomes
 * call depth here. The two directions are not exact inverses: sets leave toVariant as plain lists,
 * map keys become text and small integers widen to 64 bits, so a round trip can change a value's
 * type. A QVariant type with no stored form ends in HiveTypeError, not in a silent null.
 */
#include "hive/box_variant.h"

#include <QStringList>

#include "hive/hive_errors.h"

namespace md {
namespace {
using Type = BoxValue::Type;

// Picks the element constructor at compile time. bool is tested first because it is an integral
// type too: without that branch a boolList would be filled with integers.
template <class T>
BoxValue listOf(const QList<T>& items, Type type) {
    BoxValue::List out;
    out.reserve(items.size());
    for (const auto& i : items) {
        if constexpr (std::is_same_v<T, bool>)
            out.push_back(BoxValue::boolean(i));
        else if constexpr (std::is_floating_point_v<T>)
            out.push_back(BoxValue::real(i));
        else
            out.push_back(BoxValue::integer(qint64(i)));
    }
    return BoxValue::list(type, std::move(out));
}
}  // namespace

// The set types share one word and the typed lists fall to the default, so a message cannot tell
// an intList from a textList.
QString typeName(Type type) {
    switch (type) {
        case Type::null: return QStringLiteral("nothing");
        case Type::integer: return QStringLiteral("integer");
        case Type::real: return QStringLiteral("double");
        case Type::boolean: return QStringLiteral("bool");
        case Type::text: return QStringLiteral("text");
        case Type::bytes: return QStringLiteral("byte list");
        case Type::map: return QStringLiteral("map");
        case Type::intSet:
        case Type::realSet:
        case Type::textSet:
        case Type::set: return QStringLiteral("set");
        default: return QStringLiteral("list");
    }
}

QVariant toVariant(const BoxValue& v) {
    switch (v.type()) {
        case Type::null: return {};
        case Type::integer: return QVariant::fromValue<qint64>(v.asInteger());
        case Type::real: return v.asReal();
        case Type::boolean: return v.asBool();
        case Type::text: return toQString(v);
        case Type::bytes: return QByteArray::fromStdString(v.asString());
        case Type::textList:
        case Type::textSet: {
            QStringList out;
            out.reserve(qsizetype(v.asList().size()));
            for (const auto& i : v.asList()) out.append(toQString(i));
            return out;
        }
        case Type::map: {
            QVariantMap out;
            // A key that is not text is converted and then printed, so the integer key 7 becomes
            // "7". A text key "7" in the same map lands on the same entry, and insert keeps the
            // one visited last.
            for (const auto& [k, val] : v.asMap())
                out.insert(k.isText() ? toQString(k) : toVariant(k).toString(), toVariant(val));
            return out;
        }
        default: {
            QVariantList out;
            out.reserve(qsizetype(v.asList().size()));
            for (const auto& i : v.asList()) out.append(toVariant(i));
            return out;
        }
    }
}

BoxValue fromVariant(const QVariant& value) {
    if (!value.isValid() || value.metaType() == QMetaType::fromType<std::nullptr_t>()) return {};
    const QMetaType t = value.metaType();
    switch (t.id()) {
        case QMetaType::Bool: return BoxValue::boolean(value.toBool());
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar: return BoxValue::integer(value.toLongLong());
        case QMetaType::ULongLong:
        case QMetaType::ULong: {
            const qulonglong u = value.toULongLong();
            // The largest qint64 is 9223372036854775807. One more would turn negative in the cast
            // below, so it is refused here.
            if (u > qulonglong(std::numeric_limits<qint64>::max()))
                throw HiveTypeError(QStringLiteral("The number %1 is too large to be stored.").arg(u));
            return BoxValue::integer(qint64(u));
        }
        case QMetaType::Double:
        case QMetaType::Float: return BoxValue::real(value.toDouble());
        case QMetaType::QString: return textValue(value.toString());
        case QMetaType::QByteArray: return BoxValue::bytes(value.toByteArray().toStdString());
        case QMetaType::QStringList: {
            BoxValue::List out;
            for (const auto& s : value.toStringList()) out.push_back(textValue(s));
            return BoxValue::list(Type::textList, std::move(out));
        }
        // Stays a general list even when each element is a string, which is why
        // castPref<QStringList> accepts that type as well as textList.
        case QMetaType::QVariantList: {
            BoxValue::List out;
            for (const auto& i : value.toList()) out.push_back(fromVariant(i));
            return BoxValue::list(Type::list, std::move(out));
        }
        case QMetaType::QVariantMap: {
            const QVariantMap m = value.toMap();
            BoxValue::Map out;
            out.reserve(size_t(m.size()));
            for (auto it = m.cbegin(); it != m.cend(); ++it)
                out.emplace_back(textValue(it.key()), fromVariant(it.value()));
            return BoxValue::map(std::move(out));
        }
        // A QVariantHash iterates in no defined order, so unlike the sorted QVariantMap its
        // entries reach BoxValue::map in arbitrary order.
        case QMetaType::QVariantHash: {
            const QVariantHash m = value.toHash();
            BoxValue::Map out;
            for (auto it = m.cbegin(); it != m.cend(); ++it)
                out.emplace_back(textValue(it.key()), fromVariant(it.value()));
            return BoxValue::map(std::move(out));
        }
        default: break;
    }
    // These list types get their ids at run time and cannot be case labels, so they are compared
    // as QMetaType objects. Both integer lists end as an intList, since listOf widens each element
    // to qint64.
    if (t == QMetaType::fromType<QList<int>>()) return listOf(value.value<QList<int>>(), Type::intList);
    if (t == QMetaType::fromType<QList<qint64>>())
        return listOf(value.value<QList<qint64>>(), Type::intList);
    if (t == QMetaType::fromType<QList<double>>())
        return listOf(value.value<QList<double>>(), Type::realList);
    if (t == QMetaType::fromType<QList<bool>>()) return listOf(value.value<QList<bool>>(), Type::boolList);
    throw HiveTypeError(QStringLiteral("A value of type %1 cannot be stored.")
                            .arg(QString::fromLatin1(t.name())));
}

}  // namespace md
