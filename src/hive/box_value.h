// One typed value of a box. The type is the value's type id on disk, so a
// value read and written back keeps its id; maps keep their insertion order,
// so a record rewritten with one field changed keeps its byte layout. Texts
// and byte lists are shared, never changed in place: a copy of a record
// holding a long score does not copy the score, and may be read on another
// thread while the original stays in the box.
// Plain C++: no Qt here.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace md {

class BoxValue {
public:
    enum class Type : uint8_t {
        null = 0,
        integer = 1,
        real = 2,
        boolean = 3,
        text = 4,
        bytes = 5,
        intList = 6,
        realList = 7,
        boolList = 8,
        textList = 9,
        list = 10,
        map = 11,
        intSet = 13,
        realSet = 14,
        textSet = 15,
        set = 19,
    };
    using List = std::vector<BoxValue>;
    using Map = std::vector<std::pair<BoxValue, BoxValue>>;

    BoxValue() = default;
    static BoxValue integer(int64_t v) { return BoxValue(Type::integer, v); }
    static BoxValue real(double v) { return BoxValue(Type::real, v); }
    static BoxValue boolean(bool v) { return BoxValue(Type::boolean, v); }
    static BoxValue text(std::string utf8) { return BoxValue(Type::text, shared(std::move(utf8))); }
    static BoxValue bytes(std::string raw) { return BoxValue(Type::bytes, shared(std::move(raw))); }
    // A list or set of the given declared type (one of the list and set ids).
    static BoxValue list(Type type, List items) { return BoxValue(type, std::move(items)); }
    static BoxValue map(Map entries = {}) { return BoxValue(Type::map, std::move(entries)); }
    static BoxValue textList(const std::vector<std::string>& items);

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::null; }
    bool isText() const { return type_ == Type::text; }
    bool isInteger() const { return type_ == Type::integer; }
    bool isMap() const { return type_ == Type::map; }
    bool isListLike() const;  // any list or set id

    int64_t asInteger() const { return std::get<int64_t>(data_); }
    double asReal() const { return std::get<double>(data_); }
    bool asBool() const { return std::get<bool>(data_); }
    // Text (UTF-8) or raw bytes.
    const std::string& asString() const { return *std::get<Shared>(data_); }
    const List& asList() const { return std::get<List>(data_); }
    List& asList() { return std::get<List>(data_); }
    const Map& asMap() const { return std::get<Map>(data_); }
    Map& asMap() { return std::get<Map>(data_); }

    // Map helpers over text keys; set() replaces in place or appends.
    const BoxValue* find(std::string_view textKey) const;
    void set(std::string_view textKey, BoxValue value);

    bool operator==(const BoxValue& o) const;

private:
    using Shared = std::shared_ptr<const std::string>;
    using Data = std::variant<std::monostate, int64_t, double, bool, Shared, List, Map>;
    static Shared shared(std::string s) {
        return std::make_shared<const std::string>(std::move(s));
    }
    template <class T>
    BoxValue(Type t, T v) : type_(t), data_(std::move(v)) {}

    Type type_ = Type::null;
    Data data_;
};

// The element type id of a list or set id (text for 9 and 15, integer for 6
// and 13, ...), or null for lists of any values.
BoxValue::Type elementTypeOf(BoxValue::Type listType);

}  // namespace md
