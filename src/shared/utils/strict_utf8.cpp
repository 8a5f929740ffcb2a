/*
 * Validates all the bytes before Qt decodes them, because QString::fromUtf8 replaces malformed
 * sequences without reporting them.
 */
#include "shared/utils/strict_utf8.h"

namespace md {
namespace {
// Offset of the first byte that is not part of a well-formed sequence
// (overlong forms, surrogates and code points above U+10FFFF included), or -1.
qsizetype firstMalformed(const QByteArray& b) {
    const auto* s = reinterpret_cast<const unsigned char*>(b.constData());
    const qsizetype n = b.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        // These bounds apply to the second byte only, where the special cases show: E0 80 would be
        // overlong, ED A0 a surrogate and F4 90 above U+10FFFF.
        unsigned lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return i;
        }
        // A sequence cut off by the end is reported at its lead byte: 61 E2 82 gives offset 1. The
        // test also keeps the reads below inside the array.
        if (i + len > n) return i;
        if (s[i + 1] < lo || s[i + 1] > hi) return i;
        for (int k = 2; k < len; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xBF) return i;
        i += len;
    }
    return -1;
}
}  // namespace

QString decodeUtf8Strict(const QByteArray& bytes) {
    const qsizetype bad = firstMalformed(bytes);
    if (bad >= 0)
        throw Utf8DecodeError(QStringLiteral("Invalid UTF-8 data (offset %1)").arg(bad));
    return QString::fromUtf8(bytes);
}

}  // namespace md
