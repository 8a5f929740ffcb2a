// The "prefs" box: typed reads of preferences, their writes, and the
// client id kept among them.
#include <limits>

#include "hive/hive_service.h"
#include "hive/hive_service_impl.h"

namespace md {

using hive_internal::allText;
using hive_internal::logLine;
using hive_internal::newUuid;
using hive_internal::textKey;

// Only logs; choosing the default is up to the caller that caught the error. The messages built
// below end in a full stop, so another sentence can follow.
void HiveService::logPrefFallback(const HiveTypeError& e) {
    logLine(e.message() + QStringLiteral(" Its default is used instead."));
}

// Reads without a type check. A missing preference and a stored null both come back as an invalid
// QVariant.
QVariant HiveService::getPrefValue(const QString& key) const {
    const Box* prefs = d->reader(d->prefs);
    const BoxValue* v = prefs ? prefs->get(textKey(key)) : nullptr;
    return v ? toVariant(*v) : QVariant();
}

namespace {
// Builds the error and leaves the throw to castPref. Text under "volume", asked for as a bool,
// reads: The preference "volume" holds a text, not a bool.
HiveTypeError prefTypeError(const QString& key, BoxValue::Type stored, const char* expected) {
    return HiveTypeError(QStringLiteral("The preference \"%1\" holds a %2, not a %3.")
                             .arg(key, typeName(stored), QLatin1String(expected)));
}

// Declared without a general body, so a type with no specialisation below has nothing to call and
// cannot be converted loosely by accident.
template <class T>
T castPref(const QString& key, const BoxValue& v);

template <>
bool castPref<bool>(const QString& key, const BoxValue& v) {
    if (v.type() != BoxValue::Type::boolean) throw prefTypeError(key, v.type(), "bool");
    return v.asBool();
}
template <>
qint64 castPref<qint64>(const QString& key, const BoxValue& v) {
    if (!v.isInteger()) throw prefTypeError(key, v.type(), "integer");
    return v.asInteger();
}
template <>
int castPref<int>(const QString& key, const BoxValue& v) {
    // The type check is the qint64 one; only the range is added. With a 32-bit int, 2147483648
    // passes the first and throws at the second instead of wrapping.
    const qint64 i = castPref<qint64>(key, v);
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
        throw HiveTypeError(QStringLiteral("The preference \"%1\" is out of range.").arg(key));
    return int(i);
}
template <>
double castPref<double>(const QString& key, const BoxValue& v) {
    // Integers are not promoted. setPref given the int 1 stores an integer, which is refused here;
    // it has to be given 1.0 to be readable as a double.
    if (v.type() != BoxValue::Type::real) throw prefTypeError(key, v.type(), "double");
    return v.asReal();
}
template <>
QString castPref<QString>(const QString& key, const BoxValue& v) {
    if (!v.isText()) throw prefTypeError(key, v.type(), "text");
    return toQString(v);
}
template <>
QStringList castPref<QStringList>(const QString& key, const BoxValue& v) {
    // A QStringList is stored as textList, but a QVariantList of strings as a general list, so
    // both are accepted, the second only if allText holds.
    const bool ok =
        v.type() == BoxValue::Type::textList || (v.type() == BoxValue::Type::list && allText(v));
    if (!ok) throw prefTypeError(key, v.type(), "list of text");
    return toVariant(v).toStringList();
}
template <>
QVariantList castPref<QVariantList>(const QString& key, const BoxValue& v) {
    const auto t = v.type();
    // The set types are excluded by name, so being list-like is not enough to be read as a list.
    const bool list = v.isListLike() && t != BoxValue::Type::intSet &&
                      t != BoxValue::Type::realSet && t != BoxValue::Type::textSet &&
                      t != BoxValue::Type::set;
    if (!list) throw prefTypeError(key, t, "list");
    // Converted element by element because toVariant would turn a textList into a QStringList
    // instead of a QVariantList.
    QVariantList out;
    for (const auto& i : v.asList()) out.append(toVariant(i));
    return out;
}
template <>
QVariantMap castPref<QVariantMap>(const QString& key, const BoxValue& v) {
    if (!v.isMap()) throw prefTypeError(key, v.type(), "map");
    return toVariant(v).toMap();
}
}  // namespace

// Keeps "not set" apart from "wrongly set": a missing or null preference gives nullopt, a value of
// another type throws HiveTypeError out of castPref.
template <class T>
std::optional<T> HiveService::getPref(const QString& key) const {
    const Box* prefs = d->reader(d->prefs);
    const BoxValue* v = prefs ? prefs->get(textKey(key)) : nullptr;
    if (!v || v->isNull()) return std::nullopt;
    return castPref<T>(key, *v);
}

// The template's body is in this .cpp, so other files can use only the types instantiated here. A
// new type needs a castPref specialisation as well as a line in this list.
template std::optional<bool> HiveService::getPref<bool>(const QString&) const;
template std::optional<qint64> HiveService::getPref<qint64>(const QString&) const;
template std::optional<int> HiveService::getPref<int>(const QString&) const;
template std::optional<double> HiveService::getPref<double>(const QString&) const;
template std::optional<QString> HiveService::getPref<QString>(const QString&) const;
template std::optional<QStringList> HiveService::getPref<QStringList>(const QString&) const;
template std::optional<QVariantList> HiveService::getPref<QVariantList>(const QString&) const;
template std::optional<QVariantMap> HiveService::getPref<QVariantMap>(const QString&) const;

Task<> HiveService::setPref(QString key, QVariant value) {
    // Converted before the box is asked for, so a value that cannot be stored throws without
    // touching it.
    BoxValue stored = fromVariant(value);
    auto commit = d->writer(d->prefs).put(textKey(key), std::move(stored));
    co_await commit;
}

Task<> HiveService::deletePref(QString key) {
    auto commit = d->writer(d->prefs).remove(textKey(key));
    co_await commit;
}

QString HiveService::getOrCreateClientId() {
    static const QString kClientId = QStringLiteral("client_id");
    if (const Box* prefs = d->reader(d->prefs)) {
        const BoxValue* v = prefs->get(textKey(kClientId));
        // An empty or non-text entry counts as no id, and a new one is put over it below.
        if (v && v->isText() && !v->asString().empty()) return toQString(*v);
    }
    if (!d->prefs) {
        // With no box to write to, the id is held in memory so that repeated calls still agree.
        if (d->unsavedClientId.isEmpty()) d->unsavedClientId = newUuid();
        return d->unsavedClientId;
    }
    const QString id = newUuid();
    try {
        // Not awaited: the id is usable at once, the write lands in the background.
        auto commit = d->prefs->put(textKey(kClientId), textValue(id));
        // Reports a write that fails later; the outer catch handles a put that throws at once.
        // Neither failure reaches the caller, who gets the id anyway.
        commit.onDone([](std::exception_ptr e) {
            if (!e) return;
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& err) {
                logLine(QStringLiteral("could not store the client id: ") + errorText(err));
            }
        });
    } catch (const std::exception& e) {
        logLine(QStringLiteral("could not store the client id: ") + errorText(e));
    }
    return id;
}

}  // namespace md
