// Opening a box: the files it picks, the lock file, and how it treats a
// damaged or truncated log.
#include <gtest/gtest.h>

#include <map>

#include "hive_test_fixture.h"

namespace md {
namespace {
using test::bytes;
using test::textFrame;
using test::textValueBytes;

struct LogFrame {
    std::string key;
    std::optional<std::string> value;  // none: a deletion
    std::string raw;
};

// A log of puts, an overwrite and a deletion, frames of different sizes.
std::vector<LogFrame> sampleLog() {
    std::vector<LogFrame> frames = {
        {"alpha", "one", {}},
        {"beta", std::string(40, 'b'), {}},
        {"alpha", "uno", {}},
        {"gamma", "three", {}},
        {"beta", std::nullopt, {}},
        {"delta", "four", {}},
    };
    for (auto& f : frames) f.raw = textFrame(f.key, f.value ? textValueBytes(*f.value) : "");
    return frames;
}

std::map<std::string, std::string> contentOf(const Box& box) {
    std::map<std::string, std::string> out;
    for (const auto& [k, slot] : box.entries()) out[k.text] = test::textOf(&slot.value());
    return out;
}

TEST(BoxOpen, LogCutAtEveryOffsetKeepsExactlyTheCompleteFrames) {
    const auto frames = sampleLog();
    std::string log;
    for (const auto& f : frames) log += f.raw;

    test::BoxDir dir;
    for (size_t cut = 0; cut <= log.size(); ++cut) {
        test::writeAll(dir.file("test.hive"), log.substr(0, cut));
        std::map<std::string, std::string> expected;
        size_t end = 0;
        for (const auto& f : frames) {
            if (end + f.raw.size() > cut) break;
            end += f.raw.size();
            if (f.value)
                expected[f.key] = *f.value;
            else
                expected.erase(f.key);
        }
        auto box = dir.open();
        EXPECT_EQ(contentOf(*box), expected) << "cut at " << cut;
        EXPECT_EQ(box->logEnd(), end) << "cut at " << cut;
        box->close();
        EXPECT_EQ(size_t(test::readAll(dir.file("test.hive")).size()), end) << "cut at " << cut;
    }
}

TEST(BoxOpen, FlippedBitDropsThatFrameAndAllAfterIt) {
    const auto frames = sampleLog();
    std::string log;
    for (const auto& f : frames) log += f.raw;
    const size_t secondStart = frames[0].raw.size();
    std::string damaged = log;
    damaged[secondStart + 20] ^= 0x08;  // inside the value of "beta"

    test::BoxDir dir;
    test::writeAll(dir.file("test.hive"), damaged);
    {
        auto box = dir.open();
        EXPECT_EQ(contentOf(*box), (std::map<std::string, std::string>{{"alpha", "one"}}));
    }
    EXPECT_EQ(test::readAll(dir.file("test.hive")).toStdString(), frames[0].raw);
}

TEST(BoxOpen, ImpossibleLengthsEndTheLog) {
    const std::string good = textFrame("k", textValueBytes("v"));
    const std::string tails[] = {
        test::u32le(7) + "xxxxxxx",  // below the smallest frame
        test::u32le(1000) + "xx",   // longer than the file
        "\x01\x02",                 // fewer than four bytes
    };
    test::BoxDir dir;
    for (const auto& tail : tails) {
        test::writeAll(dir.file("test.hive"), good + tail);
        auto box = dir.open();
        EXPECT_EQ(box->size(), 1u);
        box->close();
        EXPECT_EQ(test::readAll(dir.file("test.hive")).toStdString(), good);
    }
}

TEST(BoxOpen, GoodChecksumButUndecodableContentFailsTheOpen) {
    std::string wrongKind = test::u32le(12) + bytes({2, 'a', 'b', 'c'});
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(wrongKind.data()), 8);
    wrongKind += test::u32le(uint32_t(crc));
    const std::string cases[] = {
        textFrame("k", bytes({12})),                     // a type id outside the table
        textFrame("k", bytes({4}) + test::u32le(9) + "ab"),  // a value running past its frame
        textFrame("\xFF", textValueBytes("v")),          // a key that is not UTF-8
        wrongKind,                                       // a key kind other than 0 or 1
    };
    test::BoxDir dir;
    for (const auto& bad : cases) {
        const std::string log = textFrame("ok", textValueBytes("v")) + bad;
        test::writeAll(dir.file("test.hive"), log);
        EXPECT_THROW(dir.open(), HiveError);
        // Nothing was cut: the file may be read by a newer program.
        EXPECT_EQ(test::readAll(dir.file("test.hive")).toStdString(), log);
    }
}

TEST(BoxOpen, EmptyOrMissingDataFileOpensEmptyAndWritesTheLockFile) {
    test::BoxDir dir;
    const QString nested = dir.path() + QStringLiteral("/a/b/");
    std::shared_ptr<Box> box = md::test::run(Box::open(nested, QStringLiteral("Prefs"), &dir.pool));
    EXPECT_EQ(box->size(), 0u);
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/a/b/prefs.hive")));
    EXPECT_EQ(test::readAll(dir.path() + QStringLiteral("/a/b/prefs.lock")),
              QByteArray("{\"isolated\":false}"));
    // The same box cannot be opened twice at once.
    EXPECT_THROW(md::test::run(Box::open(nested, QStringLiteral("prefs"), &dir.pool)), HiveError);
    box->close();
    box.reset();
    EXPECT_NO_THROW(md::test::run(Box::open(nested, QStringLiteral("prefs"), &dir.pool)));
}

TEST(BoxOpen, LeftoverCompactionCopy) {
    const std::string copy = textFrame("from-copy", textValueBytes("c"));
    const std::string data = textFrame("from-data", textValueBytes("d"));
    {
        // The copy alone: a compaction had finished copying; it becomes the data file.
        test::BoxDir dir;
        test::writeAll(dir.file("test.hivec"), copy);
        auto box = dir.open();
        EXPECT_EQ(contentOf(*box), (std::map<std::string, std::string>{{"from-copy", "c"}}));
        EXPECT_FALSE(QFile::exists(dir.file("test.hivec")));
        EXPECT_EQ(test::readAll(dir.file("test.hive")).toStdString(), copy);
    }
    {
        // Beside the data file, the copy is an interrupted compaction: deleted.
        test::BoxDir dir;
        test::writeAll(dir.file("test.hive"), data);
        test::writeAll(dir.file("test.hivec"), copy);
        auto box = dir.open();
        EXPECT_EQ(contentOf(*box), (std::map<std::string, std::string>{{"from-data", "d"}}));
        EXPECT_FALSE(QFile::exists(dir.file("test.hivec")));
    }
}

}  // namespace
}  // namespace md
