// Whether a text may be used as one folder name under a folder of ours: not
// empty, not "." or "..", no separator, NUL or control character, at most
// 255 bytes. Score ids (UUIDs) always pass.
#pragma once
#include <QString>

namespace md {

inline bool isPlainPathComponent(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    if (name.toUtf8().size() > 255) return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == u'/' || u == u'\\' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

}  // namespace md
