// Byte layout of frames and typed values, the key order, and what the
// decoder refuses.
#include <gtest/gtest.h>

#include <cmath>

#include "hive/box_frame.h"
#include "hive_test_fixture.h"

namespace md {
namespace {
using test::bytes;
using test::f64le;
using test::u32le;
using Type = BoxValue::Type;

std::string encoded(const BoxValue& v) {
    std::string out;
    EXPECT_EQ(encodeValue(v, out), EncodeStatus::ok);
    return out;
}

// decodeValue moves p forward as it reads, so the second check proves the value used up its whole
// input. A decoder that stopped one byte early would return true and still fail here.
BoxValue decoded(const std::string& s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    BoxValue v;
    EXPECT_TRUE(decodeValue(p, p + s.size(), v));
    EXPECT_EQ(p, reinterpret_cast<const uint8_t*>(s.data()) + s.size());
    return v;
}

// Gives just the decoder's verdict and does not look at where p stopped, so use it for refusals;
// decoded() is the stricter check for good input.
bool decodes(const std::string& s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    BoxValue v;
    return decodeValue(p, p + s.size(), v);
}

TEST(BoxFormat, MapWithTextKeysEncodesInInsertionOrder) {
    BoxValue m = BoxValue::map();
    m.set("a", BoxValue::integer(1));
    m.set("b", BoxValue::textList({"x"}));
    const std::string expected = bytes({11}) + u32le(2) +          // map, 2 entries
                                 bytes({4}) + u32le(1) + "a" +      // key "a"
                                 bytes({1}) + f64le(1.0) +          // integer 1 as a double
                                 bytes({4}) + u32le(1) + "b" +      // key "b"
                                 bytes({9}) + u32le(1) + u32le(1) + "x";  // ["x"]
    EXPECT_EQ(encoded(m), expected);
    EXPECT_EQ(decoded(expected), m);

    // Insertion order is kept, not sorted: "b" first stays first.
    BoxValue reversed = BoxValue::map();
    reversed.set("b", BoxValue::integer(2));
    reversed.set("a", BoxValue::integer(1));
    // Offset 5 skips the map's type byte and its 4-byte count. The next 6 bytes are the first key:
    // type 4, a 4-byte length and one character.
    EXPECT_EQ(encoded(reversed).substr(5, 6), bytes({4}) + u32le(1) + "b");
}

TEST(BoxFormat, TextKeyFrameOf36Characters) {
    const std::string key = "0b6f2f4e-3c3a-4d7e-9a51-2f0c8d1e7b66";
    ASSERT_EQ(key.size(), 36u);
    std::string frame;
    const BoxValue v = BoxValue::text("hi");
    ASSERT_EQ(encodeFrame(BoxKey::ofText(key), &v, frame), EncodeStatus::ok);
    EXPECT_EQ(frame, test::textFrame(key, test::textValueBytes("hi")));
    // After the 4-byte frame length come the key kind, 1 for text, and the key length in a single
    // byte. The key itself therefore starts at offset 6.
    EXPECT_EQ(frame.substr(4, 2), bytes({1, 36}));
    EXPECT_EQ(frame.substr(6, 36), key);
}

TEST(BoxFormat, MillisecondTimestampIsTypeOneAndReadsBackExactly) {
    // Integers travel as doubles, which hold whole numbers exactly up to 2^53 in either direction.
    // The last two cases sit on that edge, and the first is far inside it.
    const int64_t cases[] = {1700000000123LL, 0, -5, (int64_t(1) << 53), -(int64_t(1) << 53)};
    for (int64_t ms : cases) {
        const std::string e = encoded(BoxValue::integer(ms));
        EXPECT_EQ(e, bytes({1}) + f64le(double(ms)));
        EXPECT_EQ(decoded(e).asInteger(), ms);
    }
    // Integers stored by others as fractional doubles read back truncated toward zero.
    EXPECT_EQ(decoded(bytes({1}) + f64le(-2.9)).asInteger(), -2);
    EXPECT_EQ(decoded(bytes({1}) + f64le(2.9)).asInteger(), 2);
    // NaN has no integer to truncate to, so the decoder must refuse it instead of leaving
    // asInteger() to convert it.
    EXPECT_FALSE(decodes(bytes({1}) + f64le(NAN)));
}

TEST(BoxFormat, DeletionFrameHasAnEmptyValue) {
    std::string frame;
    // A null value pointer asks for a deletion. That differs from storing an empty BoxValue, which
    // still writes a type byte of 0.
    ASSERT_EQ(encodeFrame(BoxKey::ofText("k"), nullptr, frame), EncodeStatus::ok);
    EXPECT_EQ(frame, test::textFrame("k", ""));
    // Frame length 4, key kind 1, key length 1, key 1, checksum 4: 11 bytes, with nothing between
    // key and checksum.
    EXPECT_EQ(frame.size(), 4u + 1 + 1 + 1 + 4);
    ParsedFrame parsed;
    const auto* p = reinterpret_cast<const uint8_t*>(frame.data());
    ASSERT_EQ(readFrame(p, frame.size(), frame.size(), parsed), FrameStatus::ok);
    EXPECT_TRUE(parsed.deleted);
    EXPECT_EQ(parsed.key.text, "k");
}

TEST(BoxFormat, IntegerKeyFrame) {
    std::string frame;
    const BoxValue v = BoxValue::boolean(true);
    ASSERT_EQ(encodeFrame(BoxKey::ofInt(7), &v, frame), EncodeStatus::ok);
    // The length counts the whole frame, itself included: 4 for the length, 1 for the key kind, 4
    // for the key, 2 for the boolean and 4 for the checksum make 15. An integer key has a fixed
    // width, so no key length is written.
    EXPECT_EQ(frame.substr(0, 10), u32le(15) + bytes({0}) + u32le(7) + bytes({3}));
    EXPECT_EQ(frame[10], '\x01');
}

TEST(BoxFormat, EveryTypeIdRoundTrips) {
    struct Case {
        BoxValue value;
        std::string bytes;
    };
    // Typed lists and sets write the type once, then a count and bare elements: intList {3} is 6,
    // count 1, one double. The general list and set (10 and 19) put a type id before each element
    // instead. Text lengths count UTF-8 bytes, so "é" has length 2. The byte strings pass an
    // explicit size because a plain literal would end at its leading zero.
    const Case cases[] = {
        {BoxValue(), bytes({0})},
        {BoxValue::real(0.8), bytes({2}) + f64le(0.8)},
        {BoxValue::boolean(false), bytes({3, 0})},
        {BoxValue::text("é"), bytes({4}) + u32le(2) + "\xC3\xA9"},
        {BoxValue::bytes(std::string("\0\xFF", 2)), bytes({5}) + u32le(2) + std::string("\0\xFF", 2)},
        {BoxValue::list(Type::intList, {BoxValue::integer(3)}), bytes({6}) + u32le(1) + f64le(3)},
        {BoxValue::list(Type::realList, {BoxValue::real(1.5)}), bytes({7}) + u32le(1) + f64le(1.5)},
        {BoxValue::list(Type::boolList, {BoxValue::boolean(true), BoxValue::boolean(false)}),
         bytes({8}) + u32le(2) + bytes({1, 0})},
        {BoxValue::list(Type::list, {BoxValue::text("a"), BoxValue::integer(2)}),
         bytes({10}) + u32le(2) + bytes({4}) + u32le(1) + "a" + bytes({1}) + f64le(2)},
        {BoxValue::list(Type::intSet, {BoxValue::integer(1)}), bytes({13}) + u32le(1) + f64le(1)},
        {BoxValue::list(Type::realSet, {BoxValue::real(2.5)}), bytes({14}) + u32le(1) + f64le(2.5)},
        {BoxValue::list(Type::textSet, {BoxValue::text("s")}), bytes({15}) + u32le(1) + u32le(1) + "s"},
        {BoxValue::list(Type::set, {BoxValue()}), bytes({19}) + u32le(1) + bytes({0})},
    };
    for (const auto& c : cases) {
        // Encoding and decoding are each checked against the literal bytes, so a matching mistake
        // in both directions cannot cancel out. The printed type id tells which row failed.
        EXPECT_EQ(encoded(c.value), c.bytes) << int(c.value.type());
        EXPECT_EQ(decoded(c.bytes), c.value) << int(c.value.type());
    }
    EXPECT_TRUE(decoded(bytes({3, 7})).asBool());  // any non-zero byte is true
}

TEST(BoxFormat, DecoderRefusesMalformedValues) {
    // In the UTF-8 rows the length prefix matches the bytes that follow, so the text itself is the
    // sole reason to refuse. The escaped id is little-endian: 0x2C, 0x01 is 0x012C, or 300. The
    // huge count comes with no elements at all.
    const std::string cases[] = {
        bytes({12}),                                    // an id outside the table
        bytes({16}), bytes({20}), bytes({200}),
        bytes({21, 0x2C, 0x01}),                        // escaped id 300: a registered type
        bytes({4}) + u32le(5) + "abc",                  // text running past its end
        bytes({4}) + u32le(2) + "\xC3\x28",             // malformed UTF-8
        bytes({4}) + u32le(3) + "\xED\xA0\x80",         // an encoded surrogate
        bytes({4}) + u32le(2) + "\xC0\xAF",             // overlong
        bytes({9}) + u32le(0x40000000),                 // a count no frame can hold
        bytes({11}) + u32le(1) + bytes({4}) + u32le(1) + "k",  // map entry without value
        bytes({2, 0, 0}),                               // short double
    };
    for (const auto& c : cases) EXPECT_FALSE(decodes(c)) << testing::PrintToString(c);

    std::string deep;
    // Each round adds a list header announcing one element, and the final 0 byte fills the
    // innermost list. The input is complete and well formed, so depth is the one thing left to
    // refuse.
    for (int i = 0; i < 1000; ++i) deep += bytes({10}) + u32le(1);
    deep += bytes({0});
    EXPECT_FALSE(decodes(deep));  // nesting beyond any real value
}

// Writer and reader share one nesting limit: whatever nests as deep as the
// writer allows reads back, one level more is refused before it is written.
TEST(BoxFormat, WriterAndReaderAgreeOnTheNestingLimit) {
    for (const Type kind : {Type::list, Type::map}) {
        int deepestWritten = 0;
        for (int levels = 250; levels <= 260; ++levels) {
            BoxValue v = kind == Type::map ? BoxValue::map() : BoxValue::list(Type::list, {});
            // v already counts as one level, so the loop wraps it levels - 1 times: 250 levels are
            // 249 wrappers around an empty container.
            for (int i = 1; i < levels; ++i)
                v = kind == Type::map ? BoxValue::map({{BoxValue::text("k"), v}})
                                      : BoxValue::list(Type::list, {v});
            std::string out;
            if (encodeValue(v, out) != EncodeStatus::ok) {
                // A refusal found deep inside must not leave the outer headers behind in the
                // output.
                EXPECT_TRUE(out.empty());
                continue;
            }
            deepestWritten = levels;
            const auto* p = reinterpret_cast<const uint8_t*>(out.data());
            BoxValue back;
            EXPECT_TRUE(decodeValue(p, p + out.size(), back)) << levels << " levels";
            EXPECT_TRUE(back == v) << levels << " levels";
        }
        // The two bounds together place the writer's limit from 250 to 259, without tying the test
        // to the exact number. Lists and maps are each held to it.
        EXPECT_GE(deepestWritten, 250);
        EXPECT_LT(deepestWritten, 260) << "no nesting limit on the writer";
    }
}

TEST(BoxFormat, KeysLongerThan255BytesAreRefused) {
    const BoxValue v = BoxValue::boolean(true);
    std::string out = "keep";
    // The key length has one byte in the frame, so 255 is the largest that fits. A refused key
    // must leave the caller's buffer as it was, which the "keep" text shows.
    EXPECT_EQ(encodeFrame(BoxKey::ofText(std::string(256, 'k')), &v, out), EncodeStatus::keyTooLong);
    EXPECT_EQ(out, "keep");
    EXPECT_EQ(encodeFrame(BoxKey::ofText(std::string(255, 'k')), &v, out), EncodeStatus::ok);
    // 128 two-byte characters are 256 bytes.
    std::string wide;
    for (int i = 0; i < 128; ++i) wide += "\xC3\xA9";
    EXPECT_EQ(encodeFrame(BoxKey::ofText(wide), &v, out), EncodeStatus::keyTooLong);
}

TEST(BoxFormat, TypedListsRefuseElementsOfAnotherType) {
    std::string out;
    // Elements of a typed list carry no type id of their own, so an integer written into a text
    // list would be read back as a text length.
    EXPECT_EQ(encodeValue(BoxValue::list(Type::textList, {BoxValue::integer(1)}), out),
              EncodeStatus::badValue);
    EXPECT_TRUE(out.empty());
}

TEST(BoxFormat, KeysOrderIntegersFirstThenTextByUtf16Units) {
    BoxKeyLess less;
    EXPECT_TRUE(less(BoxKey::ofInt(99), BoxKey::ofText("")));
    // Integer keys compare as numbers; compared as text, "10" would come before "2".
    EXPECT_TRUE(less(BoxKey::ofInt(2), BoxKey::ofInt(10)));
    // Case is not folded: "B" is 0x42 and "a" is 0x61.
    EXPECT_TRUE(less(BoxKey::ofText("B"), BoxKey::ofText("a")));
    EXPECT_TRUE(less(BoxKey::ofText("ab"), BoxKey::ofText("abc")));
    // U+FF5E (a full-width tilde) sorts after U+1F3B5 (a lead surrogate 0xD83C)
    // in UTF-16, though its code point is smaller.
    EXPECT_TRUE(less(BoxKey::ofText("\xF0\x9F\x8E\xB5"), BoxKey::ofText("\xEF\xBD\x9E")));
    EXPECT_TRUE(less(BoxKey::ofText("\xC3\xA9"), BoxKey::ofText("\xE2\x82\xAC")));
    EXPECT_EQ(compareUtf16("same", "same"), 0);
}

}  // namespace
}  // namespace md

namespace md {
namespace {
// The fuzz seed corpus, replayed: every seed parses without an invalid
// frame and what it holds encodes back to the same frames.
TEST(BoxFormat, SeedCorpusReplays) {
    const QDir corpus(test::testDataPath("hive/fuzz_corpus"));
    const auto files = corpus.entryList(QDir::Files);
    // A missing or empty folder gives an empty list, and the loop below would then pass without
    // testing anything.
    ASSERT_GE(files.size(), 5);
    for (const QString& name : files) {
        const QByteArray data = test::readAll(corpus.filePath(name));
        const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
        std::string reencoded;
        const auto parse = parseLog(p, size_t(data.size()), [&](ParsedFrame&& f, uint64_t) {
            // This ASSERT returns from the callback alone, so the test goes on to the checks
            // below. Deletions go back in as a null value, and reencoded gathers the frames of one
            // seed in file order.
            ASSERT_EQ(encodeFrame(f.key, f.deleted ? nullptr : &f.value, reencoded), EncodeStatus::ok);
        });
        EXPECT_NE(parse.stop, FrameStatus::invalid) << name.toStdString();
        // Seeds named log_ are also compared byte for byte, up to validEnd, since a torn tail
        // after the last good frame has nothing to be encoded from.
        if (name.startsWith("log_"))
            EXPECT_EQ(reencoded, data.left(qsizetype(parse.validEnd)).toStdString()) << name.toStdString();
    }
}
}  // namespace
}  // namespace md
