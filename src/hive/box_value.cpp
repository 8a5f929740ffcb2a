/*
 * Implements the parts of a typed value that go beyond plain access: text-key lookup and
 * replacement in maps, equality, and the element type that a list id implies. A map is a vector of
 * pairs searched from the front, which preserves entry order at the cost of a linear scan.
 */
#include "hive/box_value.h"

#include <cmath>
#include <cstring>

namespace md {

BoxValue BoxValue::textList(const std::vector<std::string>& items) {
    List list;
    list.reserve(items.size());
    for (const auto& s : items) list.push_back(text(s));
    return BoxValue(Type::textList, std::move(list));
}

bool BoxValue::isListLike() const { return std::holds_alternative<List>(data_); }

// Returns the first match, or null for a non-map or missing key. The pointer leads into the map's
// vector, so a later set() that appends may invalidate it.
const BoxValue* BoxValue::find(std::string_view textKey) const {
    if (type_ != Type::map) return nullptr;
    for (const auto& [k, v] : asMap())
        if (k.isText() && k.asString() == textKey) return &v;
    return nullptr;
}

// Throws std::bad_variant_access if this value is not a map.
void BoxValue::set(std::string_view textKey, BoxValue value) {
    auto& entries = asMap();
    for (auto& [k, v] : entries) {
        if (k.isText() && k.asString() == textKey) {
            v = std::move(value);
            return;
        }
    }
    entries.emplace_back(text(std::string(textKey)), std::move(value));
}

bool BoxValue::operator==(const BoxValue& o) const {
    if (type_ != o.type_) return false;
    // Doubles compare by bits so NaN equals itself and a round trip is exact.
    if (std::holds_alternative<double>(data_)) {
        // By bits, 0.0 and -0.0 are different values.
        const double a = std::get<double>(data_), b = std::get<double>(o.data_);
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    // Texts compare by content, not by which copy holds it.
    if (const auto* a = std::get_if<Shared>(&data_)) {
        const Shared& b = std::get<Shared>(o.data_);
        return *a == b || **a == *b;
    }
    // Lists and maps compare element by element through this operator, so order matters, even in
    // sets.
    return data_ == o.data_;
}

BoxValue::Type elementTypeOf(BoxValue::Type listType) {
    using T = BoxValue::Type;
    switch (listType) {
        case T::intList:
        case T::intSet: return T::integer;
        case T::realList:
        case T::realSet: return T::real;
        case T::boolList: return T::boolean;
        case T::textList:
        case T::textSet: return T::text;
        default: return T::null;
    }
}

}  // namespace md
