// Opening a box: the files it picks, the lock file, and how it treats a
// damaged or truncated log.
#include <gtest/gtest.h>

#include <QFileInfo>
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

TEST(BoxOpen, FlippedBitDropsThatFrameAndKeepsTheOnesAfterIt) {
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
        // "beta" is lost with its frame; its later deletion still applies.
        EXPECT_EQ(contentOf(*box), (std::map<std::string, std::string>{
                                       {"alpha", "uno"}, {"gamma", "three"}, {"delta", "four"}}));
        EXPECT_EQ(box->lostRecords(), 1);
    }
    std::string intact = log;
    intact.erase(secondStart, frames[1].raw.size());
    EXPECT_EQ(test::readAll(dir.file("test.hive")).toStdString(), intact);
}

QStringList setAsideFiles(const test::BoxDir& dir, const QString& name = QStringLiteral("test")) {
    return QDir(dir.path())
        .entryList({name + QStringLiteral(".hive.damaged-*")}, QDir::Files, QDir::Name);
}

// Whatever the open cuts out is first kept beside the box, and the log line
// says where; the intact frames after it stay in the log, in order.
TEST(BoxOpen, CutBytesAreKeptBesideTheBox) {
    const auto frames = sampleLog();
    std::string log;
    for (const auto& f : frames) log += f.raw;
    const size_t first = frames[0].raw.size();
    std::string flipped = log;
    flipped[first + 5] ^= 0x01;  // in the key of the second of six frames
    std::string foreign = "SQLite format 3";
    foreign.push_back('\0');
    for (int i = 0; i < 3000; ++i) foreign.push_back(char(i * 7));
    struct Case {
        const char* what;
        std::string file;
        std::string kept;  // the log afterwards
        std::string aside;
    } cases[] = {
        {"foreign file", foreign, "", foreign},
        {"damaged first frame", "\x07" + log.substr(1), log.substr(first),
         "\x07" + log.substr(1, first - 1)},
        {"flipped byte in the second of six records", flipped,
         log.substr(0, first) + log.substr(first + frames[1].raw.size()),
         flipped.substr(first, frames[1].raw.size())},
        {"a torn tail", log + frames[0].raw.substr(0, 9), log, frames[0].raw.substr(0, 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::BoxDir dir;
        test::writeAll(dir.file("test.hive"), c.file);
        test::LogCapture logs;
        auto box = dir.open();
        EXPECT_EQ(box->logEnd(), c.kept.size());
        EXPECT_EQ(box->lostRecords(), 1);
        const QStringList aside = setAsideFiles(dir);
        ASSERT_EQ(aside.size(), 1);
        const QString path = dir.file(aside[0]);
        EXPECT_EQ(box->setAsidePath(), path);
        EXPECT_EQ(test::readAll(path).toStdString(), c.aside);
        EXPECT_TRUE(logs.contains(path)) << logs.joined().toStdString();
        EXPECT_EQ(test::readAll(dir.file("test.hive")).toStdString(), c.kept);
        EXPECT_FALSE(QFile::exists(dir.file("test.hivec")));
        // The box goes on from what was good.
        test::await(box->put(BoxKey::ofText("new"), BoxValue::text("n")));
        box->close();
        box.reset();
        auto reopened = dir.open();
        EXPECT_EQ(test::textOf(reopened->get("new")), "n");
        EXPECT_TRUE(reopened->setAsidePath().isEmpty());
        EXPECT_EQ(setAsideFiles(dir).size(), 1);
    }
}

// Fourteen records, damaged as the library was found: the records outside
// the damage are all kept, and the open says how many were kept and lost.
TEST(BoxOpen, DamageAnywhereLosesOnlyTheRecordsItTouches) {
    std::vector<std::string> raw;
    std::string log;
    for (int i = 0; i < 14; ++i) {
        raw.push_back(
            textFrame("score-" + std::to_string(i), textValueBytes(std::string(200 + i, 'x'))));
        log += raw.back();
    }
    const auto startOf = [&](int i) {
        size_t at = 0;
        for (int k = 0; k < i; ++k) at += raw[size_t(k)].size();
        return at;
    };
    struct Case {
        const char* what;
        size_t at;  // where 16 bytes are flipped
        size_t kept;
        int lost;
    } cases[] = {
        {"at the start", 0, 13, 1},
        {"mid-file", startOf(6) + 30, 13, 1},
        {"across two records", startOf(9) - 8, 12, 2},
        {"in the last record", startOf(13) + 50, 13, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = log;
        for (size_t k = 0; k < 16; ++k) damaged[c.at + k] = char(damaged[c.at + k] ^ 0xA5);
        test::BoxDir dir;
        test::writeAll(dir.file("test.hive"), damaged);
        {
            test::LogCapture logs;
            auto box = dir.open();
            EXPECT_EQ(box->size(), c.kept);
            EXPECT_EQ(box->lostRecords(), c.lost);
            EXPECT_TRUE(logs.contains(QStringLiteral("kept %1 records").arg(c.kept)))
                << logs.joined().toStdString();
            for (const auto& [key, slot] : box->entries()) {
                const int i = std::stoi(key.text.substr(6));
                EXPECT_EQ(test::textOf(&slot.value()), std::string(size_t(200 + i), 'x'));
            }
        }
        auto again = dir.open();
        EXPECT_EQ(again->size(), c.kept);
        EXPECT_TRUE(again->setAsidePath().isEmpty());
    }
}

// A run of one repeated byte (a zeroed tail, an erased block) costs a note
// in the log line, not a copy: every frame around it stays, only other
// damaged bytes are kept aside, and the file keeps just the good frames.
TEST(BoxOpen, RunsOfOneByteAreNotedNotCopied) {
    const std::string one = textFrame("one", textValueBytes("first"));
    const std::string two = textFrame("two", textValueBytes(std::string(300, 'z')));
    const std::string junk = "\x07junk-not-a-frame";
    struct Case {
        const char* what;
        std::string file;
        std::string kept;   // the log afterwards
        std::string aside;  // the kept file's bytes; empty: no file
        QString note;       // in the log line
    };
    const std::string zeros(9u << 20, '\0');  // longer than one release step
    const std::string ones(17u << 20, '\x01');  // every offset reads a plausible header
    const std::string frameByte(8192, two[0]);   // the run runs into the frame after it
    const Case cases[] = {
        {"zero tail", one + two + zeros, one + two, "",
         QStringLiteral("9437184 bytes of 0x00 at offset %1").arg(one.size() + two.size())},
        {"0xff tail", one + std::string(5000, '\xff'), one, "",
         QStringLiteral("5000 bytes of 0xff at offset %1").arg(one.size())},
        {"0x01 run between frames", one + ones + two, one + two, "",
         QStringLiteral("17825792 bytes of 0x01 at offset %1").arg(one.size())},
        {"run of the next frame's first byte", one + frameByte + two, one + two, "",
         QStringLiteral("8192 bytes of 0x%1 at offset %2")
             .arg(uchar(two[0]), 2, 16, QLatin1Char('0'))
             .arg(one.size())},
        {"junk, zeros, junk, then a frame", one + junk + zeros + junk + two, one + two,
         junk + junk, QStringLiteral("9437184 bytes of 0x00 at offset %1").arg(one.size() + junk.size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::BoxDir dir;
        test::writeAll(dir.file("test.hive"), c.file);
        test::LogCapture logs;
        auto box = dir.open();
        EXPECT_EQ(test::textOf(box->get("one")), "first");
        if (c.kept.find(two) != std::string::npos) {
            EXPECT_EQ(test::textOf(box->get("two")), std::string(300, 'z'));
        }
        EXPECT_EQ(box->logEnd(), c.kept.size());
        EXPECT_TRUE(logs.contains(c.note)) << logs.joined().toStdString();
        const QStringList aside = setAsideFiles(dir);
        if (c.aside.empty()) {
            EXPECT_TRUE(aside.isEmpty()) << aside.join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(box->setAsidePath().isEmpty());
            EXPECT_EQ(box->lostRecords(), 0);
        } else {
            ASSERT_EQ(aside.size(), 1);
            EXPECT_EQ(test::readAll(dir.file(aside[0])).toStdString(), c.aside);
        }
        box->close();
        EXPECT_EQ(test::readAll(dir.file("test.hive")).toStdString(), c.kept);
    }
}

// Bytes laid out so that thousands of offsets look like the start of a long
// frame: the search for the next good frame gives up within its budget and
// keeps the rest aside rather than checking each candidate in full.
TEST(BoxOpen, DamageThatLooksLikeFramesCostsBoundedWork) {
    const std::string good = textFrame("k", textValueBytes("v"));
    // Every 14th offset reads a frame of 200000 bytes with integer key 1 and
    // a bytes value that fills it exactly: only its checksum fails.
    const std::string lurePattern =
        std::string("\x40\x0d\x03\x00\x00\x01\x00\x00\x00\x05", 10) + test::u32le(200000 - 18);
    std::string lure;
    while (lure.size() < (4u << 20)) lure += lurePattern;
    test::BoxDir dir;
    test::writeAll(dir.file("test.hive"), good + lure + good);
    auto box = dir.open();
    EXPECT_EQ(test::textOf(box->get("k")), "v");
    EXPECT_EQ(box->logEnd(), good.size());
}

TEST(BoxOpen, OnlyTheNewestSetAsideFilesAreKept) {
    test::BoxDir dir;
    const std::string good = textFrame("k", textValueBytes("v"));
    QString last;
    for (int i = 0; i < 6; ++i) {
        test::writeAll(dir.file("test.hive"), good + "damage " + std::to_string(i));
        auto box = dir.open();
        last = box->setAsidePath();
    }
    const QStringList aside = setAsideFiles(dir);
    EXPECT_EQ(aside.size(), 3);
    EXPECT_TRUE(aside.contains(QFileInfo(last).fileName()));
    EXPECT_EQ(test::readAll(last), QByteArray("damage 5"));
    for (const QString& name : aside)
        EXPECT_NE(test::readAll(dir.file(name)), QByteArray("damage 0"));
    // Another box's set-aside files are not counted.
    EXPECT_TRUE(setAsideFiles(dir, QStringLiteral("other")).isEmpty());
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

// A frame that checks but that this version cannot decode (a newer version
// or another program may have written it) costs only itself: it is kept
// aside byte for byte, and the records around it stay.
TEST(BoxOpen, GoodChecksumButUndecodableContentIsSetAsideWhole) {
    std::string wrongKind = test::u32le(12) + bytes({2, 'a', 'b', 'c'});
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(wrongKind.data()), 8);
    wrongKind += test::u32le(uint32_t(crc));
    const struct {
        const char* what;
        std::string frame;
    } cases[] = {
        {"a type id outside the table", textFrame("k", bytes({12}))},
        {"a value running past its frame", textFrame("k", bytes({4}) + test::u32le(9) + "ab")},
        {"a key that is not UTF-8", textFrame("\xFF", textValueBytes("v"))},
        {"a key kind other than 0 or 1", wrongKind},
    };
    const std::string before = textFrame("ok", textValueBytes("v"));
    const std::string after = textFrame("k", textValueBytes("older"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& log : {before + c.frame + after, before + c.frame}) {
            test::BoxDir dir;
            test::writeAll(dir.file("test.hive"), log);
            test::LogCapture logs;
            auto box = dir.open();
            EXPECT_EQ(test::textOf(box->get("ok")), "v");
            EXPECT_EQ(box->size(), log.size() == before.size() + c.frame.size() ? 1u : 2u);
            EXPECT_EQ(box->lostRecords(), 1);
            ASSERT_EQ(setAsideFiles(dir).size(), 1);
            EXPECT_EQ(test::readAll(box->setAsidePath()).toStdString(), c.frame);
            EXPECT_EQ(test::readAll(dir.file("test.hive")).toStdString(),
                      log.size() == before.size() + c.frame.size() ? before : before + after);
            EXPECT_TRUE(logs.contains(QStringLiteral("could not be read by this version, the "
                                                     "first at offset %1")
                                          .arg(before.size())))
                << logs.joined().toStdString();
        }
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
