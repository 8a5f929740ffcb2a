// The value the crash child stores under each key, so the parent can check
// what it finds after the child was killed.
#pragma once
#include <string>

namespace md::test {

inline std::string crashValueFor(const std::string& key) {
    size_t h = 1469598103934665603ULL;
    for (char c : key) h = (h ^ uint8_t(c)) * 1099511628211ULL;
    const size_t length = 100 + h % 4000;
    std::string v;
    v.reserve(length);
    while (v.size() < length) v += key + ";";
    v.resize(length);
    return v;
}

}  // namespace md::test
