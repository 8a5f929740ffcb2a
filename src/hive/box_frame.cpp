// Frames of the log: the checksum, writing one frame, reading one back and
// walking a whole log held in memory.
#include "hive/box_frame.h"

#include <zlib.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "hive/box_wire_internal.h"

namespace md {

using namespace box_wire;

// Feeds the data to zlib piece by piece, carrying the running checksum along, which gives the same
// result as one pass over the whole.
uint32_t boxCrc32(const void* data, size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    auto* p = static_cast<const Bytef*>(data);
    // zlib takes 32-bit lengths.
    while (size > 0) {
        // The cap fits uInt, so the cast cannot truncate: 2.5 GiB goes through as 1, 1 and 0.5
        // GiB.
        const uInt chunk = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
        crc = crc32(crc, p, chunk);
        p += chunk;
        size -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

EncodeStatus encodeFrame(const BoxKey& key, const BoxValue* value, std::string& out) {
    // The key's length is stored in a single byte below, so a longer text could not be
    // represented. Nothing is written yet, so these two returns need no rollback.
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
    // The extra 4 is the checksum, not yet appended. Deleting an integer key gives 4 + 1 + 4 + 4 =
    // 13.
    const size_t length = out.size() - start + 4;
    if (length > std::numeric_limits<uint32_t>::max()) {
        out.resize(start);
        return EncodeStatus::frameTooLarge;
    }
    const auto l32 = static_cast<uint32_t>(length);
    std::memcpy(out.data() + start, &l32, 4);
    // Must follow the patch above, because the checksum covers the length field too.
    putU32(out, boxCrc32(out.data() + start, length - 4));
    return EncodeStatus::ok;
}

FrameStatus readFrame(const uint8_t* p, size_t avail, uint64_t remaining, ParsedFrame& out,
                      std::string* why, bool buildValue) {
    if (remaining == 0) return FrameStatus::end;
    if (remaining < 4) return FrameStatus::damaged;
    if (avail < 4) return FrameStatus::needMore;
    uint32_t length;
    std::memcpy(&length, p, 4);
    // Eight bytes are the length and checksum alone. A length past the end of the log is damage,
    // since loading more bytes could never complete the frame; this test must come before the
    // needMore one.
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
    // A stored null is not a deletion: it still has its type id byte after the key.
    out.deleted = r.left() == 0;
    if (out.deleted) {
        out.value = BoxValue();
        return FrameStatus::ok;
    }
    // Points into the caller's buffer, so it is usable only while that buffer lives. Taken before
    // decoding, which moves r.p.
    out.valueBytes = r.p;
    out.valueSize = uint32_t(r.left());
    if (buildValue ? !decodeTyped(r, out.value, 0) : !skipTyped(r, 0))
        return fail("undecodable value");
    return FrameStatus::ok;
}

LogParse parseLog(const uint8_t* data, size_t size,
                  const std::function<void(ParsedFrame&&, uint64_t offset)>& onFrame) {
    LogParse result;
    size_t offset = 0;
    for (;;) {
        ParsedFrame frame;
        const size_t left = size - offset;
        // With avail equal to remaining, needMore cannot come back.
        const auto status = readFrame(data + offset, left, left, frame, &result.error);
        if (status != FrameStatus::ok) {
            result.stop = status;
            break;
        }
        // Saved first, because the callback may move the frame's contents away.
        const uint32_t length = frame.length;
        onFrame(std::move(frame), offset);
        offset += length;
    }
    result.validEnd = offset;
    return result;
}

}  // namespace md
