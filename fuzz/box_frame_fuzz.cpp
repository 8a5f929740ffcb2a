// libFuzzer target: the frame-log parser, the search for the next intact
// frame after damage and the typed-value decoder on arbitrary bytes.
// Whatever decodes must encode again and decode to the same key and value.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hive/box_frame.h"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}

void roundTripFrame(const md::ParsedFrame& f) {
    std::string out;
    if (md::encodeFrame(f.key, f.deleted ? nullptr : &f.value, out) != md::EncodeStatus::ok) return;
    md::ParsedFrame again;
    const auto* p = reinterpret_cast<const uint8_t*>(out.data());
    check(md::readFrame(p, out.size(), out.size(), again) == md::FrameStatus::ok);
    check(again.key == f.key && again.deleted == f.deleted && again.value == f.value);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint64_t end = 0;
    const auto parse = md::parseLog(data, size, [&](md::ParsedFrame&& f, uint64_t offset) {
        check(offset == end);
        end += f.length;
        roundTripFrame(f);
    });
    check(parse.validEnd == end && end <= size);

    // Damage: the next frame found must check, and lie past the damage.
    if (parse.stop == md::FrameStatus::damaged) {
        uint64_t budget = 1u << 20;
        const uint64_t next = md::findNextFrame(data, size, end, &budget);
        check(next > end && next <= size);
        if (next < size) {
            md::ParsedFrame f;
            check(md::readFrame(data + next, size - next, size - next, f, nullptr, false) ==
                  md::FrameStatus::ok);
        }
        check(md::framesInDamage(data + end, next - end) >= 1);
    }

    const uint8_t* p = data;
    md::BoxValue value;
    if (md::decodeValue(p, data + size, value)) {
        check(p <= data + size);
        std::string out;
        if (md::encodeValue(value, out) == md::EncodeStatus::ok) {
            const auto* q = reinterpret_cast<const uint8_t*>(out.data());
            md::BoxValue again;
            check(md::decodeValue(q, q + out.size(), again) && again == value);
        }
    }
    return 0;
}
