// Decoding and checking of typed values from their wire form, and the
// UTF-8 check every text on the wire passes.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "hive/box_frame.h"
#include "hive/box_value.h"
#include "hive/box_wire_internal.h"

namespace md {

namespace box_wire {
namespace {
using Type = BoxValue::Type;

// Integers travel as doubles; they read back truncated toward zero.
bool doubleToInteger(double d, int64_t& out) {
    // NaN and infinities have no integer form, so the value holding them is refused rather than
    // clamped.
    if (!std::isfinite(d)) return false;
    const double t = std::trunc(d);
    // The bound is 2^63, which a double holds exactly but int64_t does not, hence >=. The lower
    // bound, -2^63, does fit int64_t, hence the strict < there. Without the clamps the cast would
    // be undefined; within them 2.9 becomes 2 and -2.9 becomes -2.
    if (t >= 9223372036854775808.0)
        out = std::numeric_limits<int64_t>::max();
    else if (t < -9223372036854775808.0)
        out = std::numeric_limits<int64_t>::min();
    else
        out = static_cast<int64_t>(t);
    return true;
}

// Gates both decodeTyped and skipTyped before the id is cast to Type. An id added to the enum has
// to be added here and in both switches.
bool knownType(unsigned id) {
    return id <= 11 || id == 13 || id == 14 || id == 15 || id == 19;
}
}  // namespace

// Accepts only shortest-form sequences for code points up to 0x10FFFF, without surrogates. An
// empty text is valid.
bool validUtf8(const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i < n) {
        // Fast path: eight ASCII bytes at a time.
        if (i + 8 <= n) {
            uint64_t w;
            // memcpy because p + i may be unaligned. The mask tests the top bit of each of the
            // eight bytes; if one is set, the loop handles a single character and then tries the
            // fast path again.
            std::memcpy(&w, p + i, 8);
            if ((w & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const uint8_t c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        uint32_t cp;
        // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII. Stray
        // continuation bytes and leads above 0xF4 end in the final else.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The bytes left include the lead, so there must be more than extra of them: a three-byte
        // lead with two bytes left is cut off. This keeps p[i + k] inside the buffer.
        if (n - i <= size_t(extra)) return false;
        for (int k = 1; k <= extra; ++k) {
            const uint8_t cc = p[i + k];
            if ((cc & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The lead byte alone does not rule these out: E0 80 80 is an overlong zero, ED A0 80 is
        // the surrogate 0xD800, and F4 90 80 80 is 0x110000.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Reads what follows the type id. out is assigned only once the whole payload has been read, so a
// failure leaves it untouched, though r may have moved.
bool decodePayload(Reader& r, unsigned id, BoxValue& out, int depth) {
    const auto type = static_cast<Type>(id);
    switch (type) {
        case Type::null: out = BoxValue(); return true;
        case Type::integer: {
            double d;
            int64_t v;
            if (!r.f64(d) || !doubleToInteger(d, v)) return false;
            out = BoxValue::integer(v);
            return true;
        }
        case Type::real: {
            double d;
            if (!r.f64(d)) return false;
            out = BoxValue::real(d);
            return true;
        }
        case Type::boolean: {
            uint8_t b;
            if (!r.u8(b)) return false;
            out = BoxValue::boolean(b != 0);
            return true;
        }
        case Type::text:
        case Type::bytes: {
            uint32_t n;
            std::string s;
            if (!r.u32(n)) return false;
            if (type == Type::text ? !r.text(n, s) : !r.raw(n, s)) return false;
            out = type == Type::text ? BoxValue::text(std::move(s)) : BoxValue::bytes(std::move(s));
            return true;
        }
        case Type::intList:
        case Type::intSet:
        case Type::realList:
        case Type::realSet: {
            uint32_t n;
            // Checks the count against the bytes present before reserving, so a corrupt count
            // cannot cause a huge allocation. Dividing avoids overflow: with 20 bytes left, at
            // most 2 elements pass.
            if (!r.u32(n) || r.left() / 8 < n) return false;
            BoxValue::List items;
            items.reserve(n);
            const bool ints = type == Type::intList || type == Type::intSet;
            for (uint32_t i = 0; i < n; ++i) {
                double d;
                // The result can be ignored, as the check above ensured eight bytes for each
                // element.
                r.f64(d);
                if (ints) {
                    int64_t v;
                    if (!doubleToInteger(d, v)) return false;
                    items.push_back(BoxValue::integer(v));
                } else {
                    items.push_back(BoxValue::real(d));
                }
            }
            out = BoxValue::list(type, std::move(items));
            return true;
        }
        case Type::boolList: {
            uint32_t n;
            if (!r.u32(n) || r.left() < n) return false;
            BoxValue::List items;
            items.reserve(n);
            // Reads r.p directly, and the cursor moves past all n bytes afterwards.
            for (uint32_t i = 0; i < n; ++i) items.push_back(BoxValue::boolean(r.p[i] != 0));
            r.p += n;
            out = BoxValue::list(type, std::move(items));
            return true;
        }
        case Type::textList:
        case Type::textSet: {
            uint32_t n;
            // Each text takes at least its four-byte length, even when empty, which bounds the
            // count.
            if (!r.u32(n) || r.left() / 4 < n) return false;
            BoxValue::List items;
            items.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t len;
                std::string s;
                if (!r.u32(len) || !r.text(len, s)) return false;
                items.push_back(BoxValue::text(std::move(s)));
            }
            out = BoxValue::list(type, std::move(items));
            return true;
        }
        case Type::list:
        case Type::set: {
            uint32_t n;
            // Each item needs at least its id byte. The depth check bounds the recursion, so
            // deeply nested input cannot exhaust the stack; typed lists skip it because their
            // elements cannot nest.
            if (!containerAllowedAt(depth) || !r.u32(n) || r.left() < n) return false;
            BoxValue::List items;
            items.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                BoxValue v;
                if (!decodeTyped(r, v, depth + 1)) return false;
                items.push_back(std::move(v));
            }
            out = BoxValue::list(type, std::move(items));
            return true;
        }
        case Type::map: {
            uint32_t n;
            // An entry is two typed values of at least one byte each, so 5 bytes left allow 2
            // entries. Keys may be of any type, and duplicates are kept in order.
            if (!containerAllowedAt(depth) || !r.u32(n) || r.left() / 2 < n) return false;
            BoxValue::Map entries;
            entries.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                BoxValue k, v;
                if (!decodeTyped(r, k, depth + 1) || !decodeTyped(r, v, depth + 1)) return false;
                entries.emplace_back(std::move(k), std::move(v));
            }
            out = BoxValue::map(std::move(entries));
            return true;
        }
    }
    return false;
}

bool decodeTyped(Reader& r, BoxValue& out, int depth) {
    uint8_t id8;
    if (!r.u8(id8)) return false;
    unsigned id = id8;
    if (id == 21) {  // escape: a two-byte id follows
        uint16_t id16;
        if (!r.u16(id16)) return false;
        id = id16;
    }
    // Checked after the escape is resolved, so a two-byte id meets the same rule as a one-byte
    // one, and a second 21 is refused.
    if (!knownType(id)) return false;
    return decodePayload(r, id, out, depth);
}

// Walks a value without building it. It must refuse whatever decodeTyped refuses: BoxSlot later
// decodes from the checked bytes and ignores the result of decodeValue. Change the two together.
bool skipTyped(Reader& r, int depth) {
    uint8_t id8;
    if (!r.u8(id8)) return false;
    unsigned id = id8;
    if (id == 21) {
        uint16_t id16;
        if (!r.u16(id16)) return false;
        id = id16;
    }
    if (!knownType(id)) return false;
    const auto type = static_cast<Type>(id);
    uint32_t n;
    double d;
    int64_t i;
    switch (type) {
        case Type::null: return true;
        // The integer is thrown away; the conversion runs only to refuse NaN and infinities.
        case Type::integer: return r.f64(d) && doubleToInteger(d, i);
        case Type::real: return r.f64(d);
        case Type::boolean: return r.u8(id8);
        case Type::text:
            if (!r.u32(n) || r.left() < n || !validUtf8(r.p, n)) return false;
            r.p += n;
            return true;
        case Type::bytes:
            if (!r.u32(n) || r.left() < n) return false;
            r.p += n;
            return true;
        case Type::intList:
        case Type::intSet:
            if (!r.u32(n) || r.left() / 8 < n) return false;
            // Integers have to be visited one by one for that check, while reals of any bit
            // pattern are accepted and can be jumped over.
            for (uint32_t k = 0; k < n; ++k)
                if (!r.f64(d) || !doubleToInteger(d, i)) return false;
            return true;
        case Type::realList:
        case Type::realSet:
            if (!r.u32(n) || r.left() / 8 < n) return false;
            // Widened first, since 2^29 elements times 8 would wrap to 0 in 32 bits.
            r.p += size_t(n) * 8;
            return true;
        case Type::boolList:
            if (!r.u32(n) || r.left() < n) return false;
            r.p += n;
            return true;
        case Type::textList:
        case Type::textSet:
            if (!r.u32(n) || r.left() / 4 < n) return false;
            for (uint32_t k = 0; k < n; ++k) {
                uint32_t len;
                if (!r.u32(len) || r.left() < len || !validUtf8(r.p, len)) return false;
                r.p += len;
            }
            return true;
        case Type::list:
        case Type::set:
            if (!containerAllowedAt(depth) || !r.u32(n) || r.left() < n) return false;
            for (uint32_t k = 0; k < n; ++k)
                if (!skipTyped(r, depth + 1)) return false;
            return true;
        case Type::map:
            if (!containerAllowedAt(depth) || !r.u32(n) || r.left() / 2 < n) return false;
            for (uint32_t k = 0; k < n; ++k)
                if (!skipTyped(r, depth + 1) || !skipTyped(r, depth + 1)) return false;
            return true;
    }
    return false;
}
}  // namespace box_wire

// Moves p only on success, to just past the value; on failure both p and out keep their former
// state.
bool decodeValue(const uint8_t*& p, const uint8_t* end, BoxValue& out) {
    box_wire::Reader r{p, end};
    if (!box_wire::decodeTyped(r, out, 0)) return false;
    p = r.p;
    return true;
}

}  // namespace md
