// The wire helpers the value codec, the frame reader and the damage scan
// share: a bounds-checked reader over bytes, the little-endian writers and
// the recursive value coders.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "hive/box_frame.h"
#include "hive/box_value.h"

namespace md::box_wire {
static_assert(std::endian::native == std::endian::little, "box files are little-endian");

// A list or map at this depth (the outermost value is at 0) may be read or
// written; deeper ones are refused rather than risking the stack.
inline bool containerAllowedAt(int depth) {
    return depth < kMaxNesting;
}

inline void putU32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
inline void putF64(std::string& out, double v) { out.append(reinterpret_cast<const char*>(&v), 8); }
inline void putU8(std::string& out, uint8_t v) { out.push_back(static_cast<char>(v)); }

bool validUtf8(const uint8_t* p, size_t n);
inline bool validUtf8(const std::string& s) {
    return validUtf8(reinterpret_cast<const uint8_t*>(s.data()), s.size());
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

// Reads one typed value at r; nested lists and maps count `depth` up.
bool decodeTyped(Reader& r, BoxValue& out, int depth);
// Checks one typed value the way decodeTyped reads it, without building it.
bool skipTyped(Reader& r, int depth);
// Appends one typed value, refusing what a reader would refuse.
EncodeStatus encodeTyped(const BoxValue& v, std::string& out, int depth);

}  // namespace md::box_wire
