// Helpers of the store tests: temporary box folders, raw file access and
// frames built by hand (independently of the encoder under test).
#pragma once
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cstring>
#include <string>

#include "hive/box.h"
#include "support/test_support.h"

namespace md::test {

inline std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(char(b));
    return s;
}
inline std::string u32le(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
inline std::string f64le(double v) { return std::string(reinterpret_cast<const char*>(&v), 8); }

// A frame with a text key: length, key, value bytes, CRC-32 (zlib).
inline std::string textFrame(const std::string& key, const std::string& value) {
    std::string body = std::string(1, '\x01') + char(key.size()) + key + value;
    std::string frame = u32le(uint32_t(body.size() + 8)) + body;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(frame.data()), uInt(frame.size()));
    return frame + u32le(uint32_t(crc));
}
// A text value: type id 4, length, bytes.
inline std::string textValueBytes(const std::string& s) { return "\x04" + u32le(uint32_t(s.size())) + s; }

inline QByteArray readAll(const QString& path) { return md::test::readFile(path); }
inline void writeAll(const QString& path, const std::string& data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write");
    f.write(data.data(), qint64(data.size()));
}

struct BoxDir {
    QTemporaryDir tmp;
    QThreadPool pool;
    QString path() const { return tmp.path(); }
    QString file(const QString& name) const { return tmp.path() + QLatin1Char('/') + name; }
    std::shared_ptr<Box> open(const QString& name = QStringLiteral("test")) {
        return md::test::run(Box::open(tmp.path(), name, &pool));
    }
};

inline void await(BoxCommit commit) {
    md::test::run([](BoxCommit c) -> QCoro::Task<> { co_await c; }(std::move(commit)));
}

inline std::string textOf(const BoxValue* v) { return v && v->isText() ? v->asString() : "<none>"; }

}  // namespace md::test
