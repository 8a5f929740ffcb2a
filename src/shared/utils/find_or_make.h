// Look-up-or-make for caches kept in maps.
#pragma once
#include <cstddef>
#include <cstdint>

namespace md {

// The cached value for `key`, made by `make()` when missing; a cache that
// has reached `cap` entries starts over.
template <class Map, class Make>
const typename Map::mapped_type& findOrMake(Map& map, const typename Map::key_type& key, Make make,
                                            size_t cap = SIZE_MAX) {
    if (auto it = map.find(key); it != map.end()) return it->second;
    if (map.size() >= cap) map.clear();
    return map.emplace(key, make()).first->second;
}

}  // namespace md
