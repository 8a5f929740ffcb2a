// The damage scan over a box file's frame log: finding the next frame that
// checks after a damaged one, at a bounded cost, and counting the frames lost.
#pragma once
#include <cstdint>
#include <functional>

namespace md {

// Told of bytes [from, to) that a walk has read and will not read again, so
// that a caller over a mapping can let their pages go.
using ReleaseBytes = std::function<void(uint64_t from, uint64_t to)>;

// After a damaged frame at `from`: the offset of the next frame that checks
// (its length fits and its checksum matches, and its key and value decode),
// or `size` when none does. Each candidate's checksum costs its length, taken
// from *budget; once the budget is spent the rest counts as damaged, so a
// hostile file costs a bounded amount of work. Within a run of one repeated
// byte every offset reads alike, so a run costs one check, not one per byte.
uint64_t findNextFrame(const uint8_t* data, uint64_t size, uint64_t from, uint64_t* budget,
                       const ReleaseBytes& release = {});

// How many bytes from data[pos] on, before `end`, repeat data[pos] (0 when
// pos >= end). The bytes walked are released in steps.
uint64_t byteRunLength(const uint8_t* data, uint64_t pos, uint64_t end,
                       const ReleaseBytes& release = {});

// How many frames a damaged stretch of `size` bytes probably held: its
// frames are walked by their length fields while those fit, at least one.
uint32_t framesInDamage(const uint8_t* data, uint64_t size);

}  // namespace md
