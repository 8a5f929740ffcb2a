#include "hive/box_frame.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace md {
static_assert(std::endian::native == std::endian::little, "box files are little-endian");

namespace {
using Type = BoxValue::Type;

// A list or map at this depth (the outermost value is at 0) may be read or
// written; deeper ones are refused rather than risking the stack.
bool containerAllowedAt(int depth) {
    return depth < kMaxNesting;
}

void putU32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
void putF64(std::string& out, double v) { out.append(reinterpret_cast<const char*>(&v), 8); }
void putU8(std::string& out, uint8_t v) { out.push_back(static_cast<char>(v)); }

bool putSized(std::string& out, const std::string& s) {
    if (s.size() > std::numeric_limits<uint32_t>::max()) return false;
    putU32(out, static_cast<uint32_t>(s.size()));
    out.append(s);
    return true;
}

bool validUtf8(const uint8_t* p, size_t n);
bool validUtf8(const std::string& s) {
    return validUtf8(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Writes a text, refusing what a reader would refuse.
EncodeStatus putText(std::string& out, const std::string& s) {
    if (!validUtf8(s)) return EncodeStatus::badText;
    return putSized(out, s) ? EncodeStatus::ok : EncodeStatus::frameTooLarge;
}

bool validUtf8(const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i < n) {
        // Fast path: eight ASCII bytes at a time.
        if (i + 8 <= n) {
            uint64_t w;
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
        if (n - i <= size_t(extra)) return false;
        for (int k = 1; k <= extra; ++k) {
            const uint8_t cc = p[i + k];
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    size_t left() const { return size_t(end - p); }
    bool u8(uint8_t& v) {
        if (left() < 1) return false;
        v = *p++;
        return true;
    }
    bool u16(uint16_t& v) {
        if (left() < 2) return false;
        std::memcpy(&v, p, 2);
        p += 2;
        return true;
    }
    bool u32(uint32_t& v) {
        if (left() < 4) return false;
        std::memcpy(&v, p, 4);
        p += 4;
        return true;
    }
    bool f64(double& v) {
        if (left() < 8) return false;
        std::memcpy(&v, p, 8);
        p += 8;
        return true;
    }
    bool raw(size_t n, std::string& s) {
        if (left() < n) return false;
        s.assign(reinterpret_cast<const char*>(p), n);
        p += n;
        return true;
    }
    bool text(size_t n, std::string& s) {
        if (left() < n || !validUtf8(p, n)) return false;
        return raw(n, s);
    }
};

// Integers travel as doubles; they read back truncated toward zero.
bool doubleToInteger(double d, int64_t& out) {
    if (!std::isfinite(d)) return false;
    const double t = std::trunc(d);
    if (t >= 9223372036854775808.0)
        out = std::numeric_limits<int64_t>::max();
    else if (t < -9223372036854775808.0)
        out = std::numeric_limits<int64_t>::min();
    else
        out = static_cast<int64_t>(t);
    return true;
}

bool knownType(unsigned id) {
    return id <= 11 || id == 13 || id == 14 || id == 15 || id == 19;
}

bool decodeTyped(Reader& r, BoxValue& out, int depth);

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
            if (!r.u32(n) || r.left() / 8 < n) return false;
            BoxValue::List items;
            items.reserve(n);
            const bool ints = type == Type::intList || type == Type::intSet;
            for (uint32_t i = 0; i < n; ++i) {
                double d;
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
            for (uint32_t i = 0; i < n; ++i) items.push_back(BoxValue::boolean(r.p[i] != 0));
            r.p += n;
            out = BoxValue::list(type, std::move(items));
            return true;
        }
        case Type::textList:
        case Type::textSet: {
            uint32_t n;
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
    if (!knownType(id)) return false;
    return decodePayload(r, id, out, depth);
}

// Checks one typed value the way decodeTyped reads it, without building it.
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
            for (uint32_t k = 0; k < n; ++k)
                if (!r.f64(d) || !doubleToInteger(d, i)) return false;
            return true;
        case Type::realList:
        case Type::realSet:
            if (!r.u32(n) || r.left() / 8 < n) return false;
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

EncodeStatus encodeTyped(const BoxValue& v, std::string& out, int depth) {
    const Type t = v.type();
    const bool nests = t == Type::map || t == Type::list || t == Type::set;
    if (nests && !containerAllowedAt(depth)) return EncodeStatus::tooDeep;
    putU8(out, static_cast<uint8_t>(t));
    switch (t) {
        case Type::null: return EncodeStatus::ok;
        case Type::integer: putF64(out, static_cast<double>(v.asInteger())); return EncodeStatus::ok;
        case Type::real: putF64(out, v.asReal()); return EncodeStatus::ok;
        case Type::boolean: putU8(out, v.asBool() ? 1 : 0); return EncodeStatus::ok;
        case Type::text:
            return putText(out, v.asString());
        case Type::bytes:
            return putSized(out, v.asString()) ? EncodeStatus::ok : EncodeStatus::frameTooLarge;
        case Type::map: {
            const auto& m = v.asMap();
            if (m.size() > std::numeric_limits<uint32_t>::max()) return EncodeStatus::frameTooLarge;
            putU32(out, static_cast<uint32_t>(m.size()));
            for (const auto& [k, val] : m) {
                if (auto s = encodeTyped(k, out, depth + 1); s != EncodeStatus::ok) return s;
                if (auto s = encodeTyped(val, out, depth + 1); s != EncodeStatus::ok) return s;
            }
            return EncodeStatus::ok;
        }
        default: break;
    }
    // Lists and sets.
    const auto& items = v.asList();
    if (items.size() > std::numeric_limits<uint32_t>::max()) return EncodeStatus::frameTooLarge;
    putU32(out, static_cast<uint32_t>(items.size()));
    const Type element = elementTypeOf(t);
    if (element == Type::null) {
        for (const auto& item : items)
            if (auto s = encodeTyped(item, out, depth + 1); s != EncodeStatus::ok) return s;
        return EncodeStatus::ok;
    }
    for (const auto& item : items) {
        if (item.type() != element) return EncodeStatus::badValue;
        switch (element) {
            case Type::integer: putF64(out, static_cast<double>(item.asInteger())); break;
            case Type::real: putF64(out, item.asReal()); break;
            case Type::boolean: putU8(out, item.asBool() ? 1 : 0); break;
            default:
                if (auto s = putText(out, item.asString()); s != EncodeStatus::ok) return s;
        }
    }
    return EncodeStatus::ok;
}
}  // namespace

uint32_t boxCrc32(const void* data, size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    auto* p = static_cast<const Bytef*>(data);
    // zlib takes 32-bit lengths.
    while (size > 0) {
        const uInt chunk = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
        crc = crc32(crc, p, chunk);
        p += chunk;
        size -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

EncodeStatus encodeValue(const BoxValue& value, std::string& out) {
    const size_t start = out.size();
    const auto s = encodeTyped(value, out, 0);
    if (s != EncodeStatus::ok) out.resize(start);
    return s;
}

EncodeStatus encodeFrame(const BoxKey& key, const BoxValue* value, std::string& out) {
    if (!key.isInt && key.text.size() > kMaxTextKeyBytes) return EncodeStatus::keyTooLong;
    if (!key.isInt && !validUtf8(key.text)) return EncodeStatus::badKey;
    const size_t start = out.size();
    putU32(out, 0);  // patched below
    if (key.isInt) {
        putU8(out, 0);
        putU32(out, key.intKey);
    } else {
        putU8(out, 1);
        putU8(out, static_cast<uint8_t>(key.text.size()));
        out.append(key.text);
    }
    if (value) {
        if (auto s = encodeTyped(*value, out, 0); s != EncodeStatus::ok) {
            out.resize(start);
            return s;
        }
    }
    const size_t length = out.size() - start + 4;
    if (length > std::numeric_limits<uint32_t>::max()) {
        out.resize(start);
        return EncodeStatus::frameTooLarge;
    }
    const auto l32 = static_cast<uint32_t>(length);
    std::memcpy(out.data() + start, &l32, 4);
    putU32(out, boxCrc32(out.data() + start, length - 4));
    return EncodeStatus::ok;
}

bool decodeValue(const uint8_t*& p, const uint8_t* end, BoxValue& out) {
    Reader r{p, end};
    if (!decodeTyped(r, out, 0)) return false;
    p = r.p;
    return true;
}

FrameStatus readFrame(const uint8_t* p, size_t avail, uint64_t remaining, ParsedFrame& out,
                      std::string* why, bool buildValue) {
    if (remaining == 0) return FrameStatus::end;
    if (remaining < 4) return FrameStatus::damaged;
    if (avail < 4) return FrameStatus::needMore;
    uint32_t length;
    std::memcpy(&length, p, 4);
    if (length < 8 || length > remaining) return FrameStatus::damaged;
    if (length > avail) return FrameStatus::needMore;
    uint32_t stored;
    std::memcpy(&stored, p + length - 4, 4);
    if (stored != boxCrc32(p, length - 4)) return FrameStatus::damaged;

    auto fail = [why](const char* text) {
        if (why) *why = text;
        return FrameStatus::invalid;
    };
    Reader r{p + 4, p + length - 4};
    uint8_t kind;
    if (!r.u8(kind)) return fail("frame too short for its key");
    if (kind == 0) {
        uint32_t k;
        if (!r.u32(k)) return fail("frame too short for its key");
        out.key = BoxKey::ofInt(k);
    } else if (kind == 1) {
        uint8_t n;
        std::string text;
        if (!r.u8(n) || !r.text(n, text)) return fail("malformed text key");
        out.key = BoxKey::ofText(std::move(text));
    } else {
        return fail("unknown key kind");
    }
    out.length = length;
    out.deleted = r.left() == 0;
    if (out.deleted) {
        out.value = BoxValue();
        return FrameStatus::ok;
    }
    out.valueBytes = r.p;
    out.valueSize = uint32_t(r.left());
    if (buildValue ? !decodeTyped(r, out.value, 0) : !skipTyped(r, 0))
        return fail("undecodable value");
    return FrameStatus::ok;
}

namespace {
// Bytes walked between two releases, and the step of a long candidate's checksum.
constexpr uint64_t kReleaseStep = 8u << 20;

uint64_t runWithin(const uint8_t* data, uint64_t size, uint8_t b) {
    const uint64_t word = 0x0101010101010101ULL * b;
    uint64_t n = 0;
    for (; n + 8 <= size; n += 8) {
        uint64_t w;
        std::memcpy(&w, data + n, 8);
        if (w != word) break;
    }
    while (n < size && data[n] == b) ++n;
    return n;
}
}  // namespace

uint64_t byteRunLength(const uint8_t* data, uint64_t pos, uint64_t end,
                       const ReleaseBytes& release) {
    if (pos >= end) return 0;
    const uint8_t b = data[pos];
    uint64_t at = pos;
    while (at < end) {
        const uint64_t step = std::min<uint64_t>(kReleaseStep, end - at);
        const uint64_t n = runWithin(data + at, step, b);
        if (release && n == step) release(at, at + n);
        at += n;
        if (n < step) break;
    }
    return at - pos;
}

namespace {
// The smallest frame deletes a one-byte text key: 11 bytes.
constexpr uint64_t kMinFrame = 11;

// The tests a candidate's first six bytes must pass before its checksum is worth
// computing; most offsets of damaged bytes fail one of them.
bool plausibleHeader(const uint8_t* p, uint64_t left) {
    uint32_t length;
    std::memcpy(&length, p, 4);
    if (length < kMinFrame || length > left) return false;
    if (p[4] == 1) return p[5] != 0 && length >= 10u + p[5];
    return p[4] == 0 && length >= 13;
}

// Whether the key and value of the candidate at p decode and fill it
// exactly, as every writer of frames leaves them, its checksum aside: most
// candidates fail here within a few bytes. `work` grows by the bytes looked at.
bool shapeHolds(const uint8_t* p, uint32_t length, uint64_t& work) {
    Reader r{p + 4, p + length - 4};
    uint8_t kind;
    bool ok = r.u8(kind);
    if (ok && kind == 0) {
        uint32_t k;
        ok = r.u32(k);
    } else if (ok && kind == 1) {
        uint8_t n;
        std::string text;
        ok = r.u8(n) && r.text(n, text);
    } else {
        ok = false;
    }
    ok = ok && (r.left() == 0 || (skipTyped(r, 0) && r.left() == 0));
    work += uint64_t(r.p - p);
    return ok;
}

// Whether the checksum at the end of the candidate at p holds, computed in
// steps that are let go as they are done.
bool checksumHolds(const uint8_t* data, uint64_t pos, uint32_t length, const ReleaseBytes& release) {
    const uint8_t* p = data + pos;
    uint32_t stored;
    std::memcpy(&stored, p + length - 4, 4);
    uLong crc = crc32(0L, Z_NULL, 0);
    for (uint64_t at = 0; at < length - 4u;) {
        const uint64_t n = std::min<uint64_t>(kReleaseStep, length - 4u - at);
        crc = crc32(crc, p + at, uInt(n));
        release(pos + at, pos + at + n);
        at += n;
    }
    return uint32_t(crc) == stored;
}
}  // namespace

uint64_t findNextFrame(const uint8_t* data, uint64_t size, uint64_t from, uint64_t* budget,
                       const ReleaseBytes& release) {
    uint64_t released = from;
    uint64_t runEnd = 0;  // end of the run of one byte handled last
    // Checks the candidate at pos: none once the budget is spent.
    auto check = [&](uint64_t pos) {
        const uint8_t* p = data + pos;
        uint32_t length;
        std::memcpy(&length, p, 4);
        // A shape that fails within a few bytes costs no more than the
        // header's tests; only longer looks are counted.
        uint64_t work = 0;
        const bool shaped = shapeHolds(p, length, work);
        work = work > 64 ? work - 64 : 0;
        if (*budget < work + (shaped ? length : 0))
            return std::optional<bool>();  // spent: the rest is damage
        *budget -= work;
        if (!shaped) return std::optional<bool>(false);
        *budget -= length;
        // A long candidate is checked in steps whose pages are let go, so a
        // lure never holds much of the file in memory at once.
        if (release && length >= kReleaseStep && !checksumHolds(data, pos, length, release))
            return std::optional<bool>(false);
        ParsedFrame frame;
        return std::optional<bool>(readFrame(p, size_t(size - pos), size - pos, frame, nullptr,
                                             false) == FrameStatus::ok);
    };
    for (uint64_t pos = from + 1; pos + kMinFrame <= size; ++pos) {
        if (release && pos - released >= kReleaseStep) {
            release(released, pos);
            released = pos;
        }
        const uint8_t* p = data + pos;
        if (pos >= runEnd && p[0] == p[1] && p[0] == p[7]) {
            const uint64_t run = byteRunLength(data, pos, size, release);
            if (run >= 16) {
                // Every offset q of the run with q + 6 <= end reads the same
                // header; those whose whole candidate lies in the run read the
                // same frame. Only the offsets near its end read anything else.
                const uint64_t end = pos + run;
                runEnd = end;
                uint64_t next = end - 5;  // the first offset whose header leaves the run
                if (plausibleHeader(p, size - pos)) {
                    uint32_t length;
                    std::memcpy(&length, p, 4);
                    if (pos + length <= end) {
                        const auto ok = check(pos);
                        if (!ok) return size;
                        if (*ok) return pos;
                        next = end - length + 1;
                    } else {
                        next = pos;  // each candidate leaves the run: checked one by one
                    }
                }
                if (next > pos) {
                    pos = next - 1;
                    continue;
                }
            }
        }
        if (!plausibleHeader(p, size - pos)) continue;
        const auto ok = check(pos);
        if (!ok) return size;
        if (*ok) return pos;
    }
    return size;
}

uint32_t framesInDamage(const uint8_t* data, uint64_t size) {
    uint32_t count = 0;
    for (uint64_t pos = 0; pos < size; ++count) {
        uint32_t length = 0;
        if (size - pos >= 4) std::memcpy(&length, data + pos, 4);
        if (length < 8 || length > size - pos) return count + 1;
        pos += length;
    }
    return std::max<uint32_t>(count, 1);
}

LogParse parseLog(const uint8_t* data, size_t size,
                  const std::function<void(ParsedFrame&&, uint64_t offset)>& onFrame) {
    LogParse result;
    size_t offset = 0;
    for (;;) {
        ParsedFrame frame;
        const size_t left = size - offset;
        const auto status = readFrame(data + offset, left, left, frame, &result.error);
        if (status != FrameStatus::ok) {
            result.stop = status;
            break;
        }
        const uint32_t length = frame.length;
        onFrame(std::move(frame), offset);
        offset += length;
    }
    result.validEnd = offset;
    return result;
}

}  // namespace md
