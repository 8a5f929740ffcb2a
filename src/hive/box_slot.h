// One entry's value in a box: built when written, or left in the mapped log
// at open and decoded on first read (the log was fully checked at open).
#pragma once
#include <cstdint>

#include "hive/box_frame.h"
#include "hive/box_value.h"

namespace md {

class BoxSlot {
public:
    explicit BoxSlot(BoxValue v) : value_(std::move(v)), built_(true) {}
    BoxSlot(const uint8_t* raw, uint32_t size) : raw_(raw), size_(size) {}

    const BoxValue& value() const {
        if (!built_) {
            const uint8_t* p = raw_;
            decodeValue(p, raw_ + size_, value_);
            built_ = true;
        }
        return value_;
    }

    bool isBuilt() const { return built_; }
    // Where an unread value lies, to decode it elsewhere (on a worker).
    const uint8_t* raw() const { return built_ ? nullptr : raw_; }
    uint32_t rawSize() const { return built_ ? 0 : size_; }
    // Takes the value decoded elsewhere from `from`, if the slot still
    // points there unread (whether it did).
    bool adopt(const uint8_t* from, BoxValue v) const {
        if (built_ || from != raw_) return false;
        value_ = std::move(v);
        built_ = true;
        return true;
    }
    // Points an unread value at its bytes in a new mapping of the same frame.
    void rebase(const uint8_t* raw) {
        if (!built_) raw_ = raw;
    }

private:
    mutable BoxValue value_;
    const uint8_t* raw_ = nullptr;
    uint32_t size_ = 0;
    mutable bool built_ = false;
};

}  // namespace md
