// A key of a box: an unsigned 32-bit integer or a UTF-8 text. Boxes list
// integer keys first (ascending), then text keys by their UTF-16 code units,
// so listings match what other readers of the same files show.
// Plain C++: no Qt here, so the format code builds alone (fuzzing).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace md {

struct BoxKey {
    bool isInt = false;
    uint32_t intKey = 0;
    std::string text;  // UTF-8, meaningful when !isInt

    static BoxKey ofInt(uint32_t k) { return BoxKey{true, k, {}}; }
    static BoxKey ofText(std::string t) { return BoxKey{false, 0, std::move(t)}; }
    bool operator==(const BoxKey&) const = default;
};

// Compares two valid UTF-8 texts by their UTF-16 code units: <0, 0 or >0.
int compareUtf16(std::string_view a, std::string_view b);

struct BoxKeyLess {
    bool operator()(const BoxKey& a, const BoxKey& b) const {
        if (a.isInt != b.isInt) return a.isInt;
        if (a.isInt) return a.intKey < b.intKey;
        return compareUtf16(a.text, b.text) < 0;
    }
};

struct BoxKeyHash {
    size_t operator()(const BoxKey& k) const {
        return k.isInt ? std::hash<uint32_t>{}(k.intKey) : std::hash<std::string>{}(k.text);
    }
};

}  // namespace md
