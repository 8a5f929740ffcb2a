// The frame log of a box file: encoding and parsing of frames and typed
// values. A frame is [length u32][key][value][CRC-32], little-endian, the
// length counting the whole frame; an empty value deletes the key.
// Plain C++ (zlib for the checksum); never throws on bad input. The damage
// scan over a log is declared in box_damage_scan.h, included here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "hive/box_damage_scan.h"
#include "hive/box_key.h"
#include "hive/box_value.h"

namespace md {

constexpr size_t kMaxTextKeyBytes = 255;

uint32_t boxCrc32(const void* data, size_t size);

// Lists and maps nest at most this deep; writer and reader share the limit.
constexpr int kMaxNesting = 256;

enum class EncodeStatus {
    ok,
    keyTooLong,
    badKey,  // a text key that is not valid UTF-8
    frameTooLarge,
    badValue,  // an element that does not match its list's declared type
    badText,   // a text (also inside a list or map) that is not valid UTF-8
    tooDeep,   // lists or maps nested deeper than kMaxNesting
};

// Appends one typed value (type id and payload).
EncodeStatus encodeValue(const BoxValue& value, std::string& out);
// Appends one frame: a put when value is given, else a deletion. On failure
// out is left as it was.
EncodeStatus encodeFrame(const BoxKey& key, const BoxValue* value, std::string& out);

enum class FrameStatus {
    ok,        // a complete, valid frame
    end,       // no bytes left: the clean end of the log
    damaged,   // short, impossible length or checksum mismatch: cut the log here
    needMore,  // the frame is longer than the bytes in memory (but within the log)
    invalid,   // checksum good but content undecodable: set the frame aside whole
};

struct ParsedFrame {
    BoxKey key;
    bool deleted = false;
    BoxValue value;  // left empty when the value was only checked
    uint32_t length = 0;
    const uint8_t* valueBytes = nullptr;  // the typed value inside the frame
    uint32_t valueSize = 0;
};

// Reads the frame at p, with `avail` bytes in memory and `remaining` (>= avail)
// bytes left in the log from p. On invalid, *why says what was wrong. With
// buildValue false the value is checked in full but not built (decode it
// later from valueBytes).
FrameStatus readFrame(const uint8_t* p, size_t avail, uint64_t remaining, ParsedFrame& out,
                      std::string* why = nullptr, bool buildValue = true);

// Decodes one typed value from [p, end); advances p. False when malformed.
bool decodeValue(const uint8_t*& p, const uint8_t* end, BoxValue& out);

struct LogParse {
    uint64_t validEnd = 0;  // end of the last complete frame
    FrameStatus stop = FrameStatus::end;
    std::string error;  // set when stop == invalid
};

// Parses a whole log held in memory, calling onFrame(frame, offset) in order.
LogParse parseLog(const uint8_t* data, size_t size,
                  const std::function<void(ParsedFrame&&, uint64_t offset)>& onFrame);

}  // namespace md
