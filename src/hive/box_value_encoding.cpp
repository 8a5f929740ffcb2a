// Encoding of typed values into their wire form (type id and payload).
#include <limits>
#include <string>

#include "hive/box_frame.h"
#include "hive/box_value.h"
#include "hive/box_wire_internal.h"

namespace md {

namespace box_wire {
namespace {
using Type = BoxValue::Type;

// Tests the size before writing anything, since the length prefix has only 32 bits.
bool putSized(std::string& out, const std::string& s) {
    if (s.size() > std::numeric_limits<uint32_t>::max()) return false;
    putU32(out, static_cast<uint32_t>(s.size()));
    out.append(s);
    return true;
}

// Writes a text, refusing what a reader would refuse.
EncodeStatus putText(std::string& out, const std::string& s) {
    if (!validUtf8(s)) return EncodeStatus::badText;
    return putSized(out, s) ? EncodeStatus::ok : EncodeStatus::frameTooLarge;
}
}  // namespace

// Recurses through maps and untyped lists, appending as it goes. An error can leave a partial
// value in out, so the outermost callers, encodeValue and encodeFrame, cut it back.
EncodeStatus encodeTyped(const BoxValue& v, std::string& out, int depth) {
    const Type t = v.type();
    const bool nests = t == Type::map || t == Type::list || t == Type::set;
    if (nests && !containerAllowedAt(depth)) return EncodeStatus::tooDeep;
    // The ids in the enum all fit one byte and none is 21, so the reader's escape is not needed
    // here.
    putU8(out, static_cast<uint8_t>(t));
    switch (t) {
        case Type::null: return EncodeStatus::ok;
        // A double holds integers exactly up to 2^53 in magnitude; 2^53 + 1 is stored as 2^53.
        case Type::integer: putF64(out, static_cast<double>(v.asInteger())); return EncodeStatus::ok;
        case Type::real: putF64(out, v.asReal()); return EncodeStatus::ok;
        case Type::boolean: putU8(out, v.asBool() ? 1 : 0); return EncodeStatus::ok;
        case Type::text:
            return putText(out, v.asString());
        case Type::bytes:
            return putSized(out, v.asString()) ? EncodeStatus::ok : EncodeStatus::frameTooLarge;
        case Type::map: {
            const auto& m = v.asMap();
            if (m.size() > std::numeric_limits<uint32_t>::max()) return EncodeStatus::frameTooLarge;
            putU32(out, static_cast<uint32_t>(m.size()));
            for (const auto& [k, val] : m) {
                if (auto s = encodeTyped(k, out, depth + 1); s != EncodeStatus::ok) return s;
                if (auto s = encodeTyped(val, out, depth + 1); s != EncodeStatus::ok) return s;
            }
            return EncodeStatus::ok;
        }
        default: break;
    }
    // Lists and sets.
    const auto& items = v.asList();
    if (items.size() > std::numeric_limits<uint32_t>::max()) return EncodeStatus::frameTooLarge;
    putU32(out, static_cast<uint32_t>(items.size()));
    const Type element = elementTypeOf(t);
    // Without a declared element type, each item carries its own id. Two integers take 1 + 4 + 2 *
    // 9 = 23 bytes in a list, but 1 + 4 + 2 * 8 = 21 in an intList.
    if (element == Type::null) {
        for (const auto& item : items)
            if (auto s = encodeTyped(item, out, depth + 1); s != EncodeStatus::ok) return s;
        return EncodeStatus::ok;
    }
    for (const auto& item : items) {
        // Items of a typed list are written without ids, so one of another type would be misread.
        // It also keeps the accessors below from throwing.
        if (item.type() != element) return EncodeStatus::badValue;
        switch (element) {
            case Type::integer: putF64(out, static_cast<double>(item.asInteger())); break;
            case Type::real: putF64(out, item.asReal()); break;
            case Type::boolean: putU8(out, item.asBool() ? 1 : 0); break;
            default:
                // Only text reaches the default, as elementTypeOf yields no other type here.
                if (auto s = putText(out, item.asString()); s != EncodeStatus::ok) return s;
        }
    }
    return EncodeStatus::ok;
}
}  // namespace box_wire

EncodeStatus encodeValue(const BoxValue& value, std::string& out) {
    const size_t start = out.size();
    const auto s = box_wire::encodeTyped(value, out, 0);
    // Drops the partial bytes but keeps what the caller already had in out.
    if (s != EncodeStatus::ok) out.resize(start);
    return s;
}

}  // namespace md
