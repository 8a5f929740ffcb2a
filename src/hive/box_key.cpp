#include "hive/box_key.h"

namespace md {
namespace {
// Decodes one code point of valid UTF-8 at s[i], advancing i.
uint32_t nextCodePoint(std::string_view s, size_t& i) {
    const auto c0 = static_cast<unsigned char>(s[i]);
    if (c0 < 0x80) {
        ++i;
        return c0;
    }
    int extra = c0 >= 0xF0 ? 3 : c0 >= 0xE0 ? 2 : 1;
    uint32_t cp = c0 & (0x3F >> extra);
    ++i;
    for (int k = 0; k < extra && i < s.size(); ++k, ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return cp;
}

// The first UTF-16 code unit of a code point (a lead surrogate above the BMP).
uint32_t firstUnit(uint32_t cp) { return cp < 0x10000 ? cp : 0xD800 + ((cp - 0x10000) >> 10); }
}  // namespace

int compareUtf16(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Equal bytes mean equal code units; only decode at the first difference.
        if (a[i] == b[j] && static_cast<unsigned char>(a[i]) < 0x80) {
            ++i;
            ++j;
            continue;
        }
        const uint32_t ca = nextCodePoint(a, i);
        const uint32_t cb = nextCodePoint(b, j);
        if (ca == cb) continue;
        const uint32_t ua = firstUnit(ca), ub = firstUnit(cb);
        if (ua != ub) return ua < ub ? -1 : 1;
        // Same lead surrogate: the trail surrogates order like the code points.
        return ca < cb ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace md
