// The damage scan: after a damaged frame, the search for the next frame that
// checks, with a bounded cost, and the estimate of how many frames were lost.
#include "hive/box_damage_scan.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "hive/box_frame.h"
#include "hive/box_wire_internal.h"

namespace md {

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
using box_wire::Reader;
using box_wire::skipTyped;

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

}  // namespace md
