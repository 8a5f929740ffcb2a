/*
 * Writes and scans JSON text directly, so that member order survives. The writer appends encoded
 * pairs to a byte buffer. The reader moves one shared index through the text: readMembers walks an
 * object and gives each value's position to a callback, which must leave the index just after that
 * value. memberOrderOf nests two such walks, and a false from any step ends the whole scan.
 */
#include "features/audio_import/data/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <functional>

namespace md {
namespace {

// QJsonDocument holds only arrays and objects, so the value is wrapped in an array and the two
// brackets are cut off: ["a"] becomes "a", quotes included.
QByteArray encodeValue(const QJsonValue& value) {
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Reads a JSON string starting at the quote at `i`; leaves `i` after it.
bool readString(const QByteArray& json, qsizetype& i, QString& out) {
    const qsizetype start = i;
    ++i;
    while (i < json.size()) {
        const char c = json[i];
        if (c == '\\') {
            // Steps over the escaped character too, so that \" does not end the string. This can
            // carry the index past the end, hence the >= size tests after it.
            i += 2;
            continue;
        }
        if (c == '"') {
            ++i;
            // Qt's parser decodes the escapes: the raw slice, quotes included, is parsed as a
            // one-element array.
            const QJsonDocument doc =
                QJsonDocument::fromJson("[" + json.mid(start, i - start) + "]");
            if (!doc.isArray()) return false;
            out = doc.array().at(0).toString();
            return true;
        }
        ++i;
    }
    return false;
}

void skipSpace(const QByteArray& json, qsizetype& i) {
    while (i < json.size() && QChar::isSpace(uchar(json[i]))) ++i;
}

// Skips one value (any kind) starting at `i`.
bool skipValue(const QByteArray& json, qsizetype& i) {
    skipSpace(json, i);
    if (i >= json.size()) return false;
    if (json[i] == '"') {
        QString ignored;
        return readString(json, i, ignored);
    }
    if (json[i] == '{' || json[i] == '[') {
        int depth = 0;
        while (i < json.size()) {
            const char c = json[i];
            // Strings are read whole so that brackets inside them do not count: in {"a":"}"} only
            // the last brace brings the depth back to 0.
            if (c == '"') {
                QString ignored;
                if (!readString(json, i, ignored)) return false;
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if (c == '}' || c == ']') --depth;
            ++i;
            if (depth == 0) return true;
        }
        return false;
    }
    while (i < json.size() && json[i] != ',' && json[i] != '}' && json[i] != ']') ++i;
    // A number, true, false or null ends before the next comma or closing bracket, which is left
    // for the caller to read.
    return true;
}

// Member names of the object at `i`; each value is handed to `onValue`.
bool readMembers(const QByteArray& json, qsizetype& i,
                 const std::function<bool(const QString&, qsizetype&)>& onValue) {
    skipSpace(json, i);
    if (i >= json.size() || json[i] != '{') return false;
    ++i;
    while (true) {
        skipSpace(json, i);
        if (i >= json.size()) return false;
        if (json[i] == '}') {
            ++i;
            return true;
        }
        if (json[i] == ',') {
            ++i;
            continue;
        }
        QString key;
        if (json[i] != '"' || !readString(json, i, key)) return false;
        skipSpace(json, i);
        if (i >= json.size() || json[i] != ':') return false;
        ++i;
        skipSpace(json, i);
        if (!onValue(key, i)) return false;
    }
}

}  // namespace

void OrderedJsonWriter::add(const QString& key, const QJsonValue& value) {
    // An empty body means this is the first member, which takes no comma before it.
    if (!body_.isEmpty()) body_ += ',';
    body_ += encodeValue(key) + ':' + encodeValue(value);
}

QStringList memberOrderOf(const QByteArray& json, const QString& member) {
    QStringList names;
    qsizetype i = 0;
    const bool ok = readMembers(json, i, [&](const QString& key, qsizetype& at) {
        // Members with another name, or whose value is not an object, are skipped whole. For
        // {"x":1,"m":{"b":1,"a":2}} and member m, the inner walk collects b, then a.
        if (key != member || at >= json.size() || json[at] != '{') return skipValue(json, at);
        return readMembers(json, at, [&](const QString& inner, qsizetype& pos) {
            names.append(inner);
            return skipValue(json, pos);
        });
    });
    // Names gathered before a malformed spot are dropped, so a caller never gets a partial list.
    return ok ? names : QStringList{};
}

}  // namespace md
