// Writing to a box: visibility, durability of committed frames, deletion,
// failed appends, compaction.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <set>

#include "hive/box_frame.h"
#include "hive_test_fixture.h"

namespace md {
namespace {
using test::textFrame;
using test::textValueBytes;

// Makes text keys only; the tests that need integer keys spell out BoxKey::ofInt.
BoxKey k(const std::string& s) { return BoxKey::ofText(s); }
BoxValue t(const std::string& s) { return BoxValue::text(s); }

// What an independent reader finds in the data file right now.
std::map<std::string, std::string> onDisk(const QString& path, size_t* frameCount = nullptr) {
    const QByteArray data = test::readAll(path);
    std::map<std::string, std::string> out;
    size_t n = 0;
    parseLog(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()),
             [&](ParsedFrame&& f, uint64_t) {
                 // Counted before the frame is looked at, so overwritten values and deletions
                 // count too: 100 puts and 60 overwrites give 160 frames but 100 map entries.
                 ++n;
                 if (f.deleted)
                     out.erase(f.key.text);
                 else
                     out[f.key.text] = f.value.isText() ? f.value.asString() : "?";
             });
    if (frameCount) *frameCount = n;
    return out;
}

TEST(BoxWrite, ChangesAreVisibleAtOnceAndCommitsCompleteOnlyWhenOnDisk) {
    test::BoxDir dir;
    auto box = dir.open();
    const QString path = box->dataPath();
    std::vector<BoxCommit> commits;
    int checked = 0;
    // One turn of the event loop: these share one append.
    for (int i = 0; i < 50; ++i) {
        const std::string key = "key" + std::to_string(i);
        commits.push_back(box->put(k(key), t("v" + std::to_string(i))));
        EXPECT_EQ(test::textOf(box->get(key)), "v" + std::to_string(i));
        EXPECT_FALSE(commits.back().isDone());
        // The key is captured by copy because the loop's string is gone when the callback runs.
        // Reading the file inside the callback, rather than after the wait, is what ties
        // completion to the write.
        commits.back().onDone([&, key](std::exception_ptr e) {
            EXPECT_FALSE(e);
            EXPECT_EQ(onDisk(path).count(key), 1u) << key << " completed before it was written";
            ++checked;
        });
    }
    // The callbacks hold references to locals of this test, so all commits are awaited before it
    // goes on. The count then shows up a callback that did not run, whose expectations would
    // otherwise be missed in silence.
    for (auto& c : commits) test::await(c);
    EXPECT_EQ(checked, 50);
    box->close();
    auto reopened = dir.open();
    EXPECT_EQ(reopened->size(), 50u);
    EXPECT_EQ(test::textOf(reopened->get("key49")), "v49");
}

// Frames made ahead (on a worker) join the queue as any others: alone or
// after queued ones, and refused as put refuses them.
TEST(BoxWrite, FramesEncodedAheadAreWrittenAsOthersAre) {
    test::BoxDir dir;
    auto box = dir.open();
    const QString path = box->dataPath();
    // The tag keeps the passes apart: the first writes "aheada", the second "plainb" and "aheadb",
    // so neither overwrites the other's entry.
    for (const bool afterAnother : {false, true}) {
        SCOPED_TRACE(afterAnother ? "after a queued frame" : "alone");
        const std::string tag = afterAnother ? "b" : "a";
        // Not awaited, so this frame is still queued when the encoded one joins it. Waiting for
        // the later commit must cover it as well, which the check of "plainb" on disk shows.
        if (afterAnother) box->put(k("plain" + tag), t("p"));
        BoxCommit commit = box->put(Box::encodePut(k("ahead" + tag), t("made ahead " + tag)));
        EXPECT_EQ(test::textOf(box->get("ahead" + tag)), "made ahead " + tag);
        test::await(std::move(commit));
        const auto disk = onDisk(path);
        EXPECT_EQ(disk.at("ahead" + tag), "made ahead " + tag);
        if (afterAnother) EXPECT_EQ(disk.at("plainb"), "p");
    }
    const uint64_t end = box->logEnd();
    // Both calls lie inside the macro, so the refusal may come from encodePut or from put.
    EXPECT_THROW(box->put(Box::encodePut(k("bad"), t("\xff\xfe"))), HiveError);
    EXPECT_FALSE(box->contains(k("bad")));
    // Gives a frame that was queued by mistake the time to reach the log before its end is
    // compared.
    test::await(box->whenIdle());
    EXPECT_EQ(box->logEnd(), end);
}

TEST(BoxWrite, DeletionWritesAFrameOnlyForAPresentKey) {
    test::BoxDir dir;
    auto box = dir.open();
    test::await(box->put(k("k"), t("v")));
    const uint64_t before = box->logEnd();
    // Nothing has to be written for an absent key, so the commit is done without a turn of the
    // event loop. The size check below starts from the log end taken before this call, so a frame
    // written here would show there.
    BoxCommit absent = box->remove(k("missing"));
    EXPECT_TRUE(absent.isDone());
    test::await(box->remove(k("k")));
    EXPECT_FALSE(box->contains(k("k")));
    const QByteArray data = test::readAll(box->dataPath());
    // An empty value makes textFrame build the deletion frame. The file must have grown by exactly
    // that one frame.
    EXPECT_EQ(uint64_t(data.size()), before + textFrame("k", "").size());
    EXPECT_TRUE(data.endsWith(QByteArray::fromStdString(textFrame("k", ""))));
}

TEST(BoxWrite, KeyTooLongIsRefusedAndNothingChanges) {
    test::BoxDir dir;
    auto box = dir.open();
    int notified = 0;
    box->addListener([&](const BoxKey&) { ++notified; });
    // 15 characters and 300 more make a key of 315.
    const std::string longKey = "catalog_opened:" + std::string(300, 's');
    EXPECT_THROW(box->put(k(longKey), BoxValue::boolean(true)), HiveError);
    // A batch with one bad key stores none of its keys.
    std::vector<std::pair<BoxKey, BoxValue>> batch;
    // The good key comes first on purpose: a putAll that stored as it checked would leave "fine"
    // behind, and the size of 0 below would fail.
    batch.emplace_back(k("fine"), t("x"));
    batch.emplace_back(k(longKey), t("y"));
    EXPECT_THROW(box->putAll(std::move(batch)), HiveError);
    // The refused calls must leave no trace in memory, in the log or with the listener, also after
    // all queued work has run.
    test::await(box->whenIdle());
    EXPECT_EQ(box->size(), 0u);
    EXPECT_EQ(box->logEnd(), 0u);
    EXPECT_EQ(notified, 0);
}

// What the writer accepts, every reader must be able to read: otherwise one
// completed put leaves a box that no longer opens.
TEST(BoxWrite, ValuesAndKeysNoReaderCouldDecodeAreRefused) {
    const std::string bad = "caf\xC3";  // a cut two-byte sequence
    BoxValue record = BoxValue::map();
    record.set("title", t(bad));
    BoxValue badMapKey = BoxValue::map({{t(bad), t("x")}});
    BoxValue deep = BoxValue::list(BoxValue::Type::list, {});
    // Each pass wraps the list made so far in another one, so 301 lists lie inside each other at
    // the end.
    for (int i = 0; i < 300; ++i) deep = BoxValue::list(BoxValue::Type::list, {deep});
    // The expected part of the message keeps a case from passing because the value was refused for
    // some other reason.
    struct Case {
        const char* what;
        BoxKey key;
        BoxValue value;
        const char* message;  // part of the error text
    } cases[] = {
        {"text value", k("k"), t(bad), "not valid UTF-8"},
        {"record field", k("k"), record, "not valid UTF-8"},
        {"map key", k("k"), badMapKey, "not valid UTF-8"},
        {"text list", k("k"), BoxValue::textList({"fine", bad}), "not valid UTF-8"},
        {"key", k(bad), t("v"), "The key"},
        {"nesting", k("k"), deep, "deep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::BoxDir dir;
        auto box = dir.open();
        // One good entry is on disk before the refusal, so the reopening at the end can show that
        // the box still loads and has kept it.
        test::await(box->put(k("before"), t("kept")));
        const uint64_t end = box->logEnd();
        // EXPECT_THROW could not look at the message. A put that returns is recorded as a failure
        // without ending the test, so the checks of size and log end still run.
        try {
            box->put(c.key, c.value);
            ADD_FAILURE() << "accepted";
        } catch (const HiveError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message)))
                << e.message().toStdString();
        }
        test::await(box->whenIdle());
        EXPECT_EQ(box->size(), 1u);
        EXPECT_EQ(box->logEnd(), end);
        box->close();
        box.reset();
        auto reopened = dir.open();
        EXPECT_EQ(test::textOf(reopened->get("before")), "kept");
    }
}

TEST(BoxWrite, KeysListIntegersFirstThenTextInUtf16Order) {
    test::BoxDir dir;
    auto box = dir.open();
    // Stored in mixed order, so insertion order cannot pass. Integers compare as numbers: as text,
    // "10" would come before "2". Capital B (0x42) sorts before small a (0x61), which an order
    // that ignores case would turn round.
    for (const auto& key : {BoxKey::ofText("b"), BoxKey::ofInt(10), BoxKey::ofText("B"),
                            BoxKey::ofInt(2), BoxKey::ofText("a")})
        box->put(key, BoxValue());
    const auto keys = box->keys();
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[0], BoxKey::ofInt(2));
    EXPECT_EQ(keys[1], BoxKey::ofInt(10));
    EXPECT_EQ(keys[2].text, "B");
    EXPECT_EQ(keys[3].text, "a");
    EXPECT_EQ(keys[4].text, "b");
}

TEST(BoxWrite, CloseWritesWhatIsQueued) {
    test::BoxDir dir;
    auto box = dir.open();
    BoxCommit c = box->put(k("late"), t("v"));
    // The event loop has not run since the put, so close itself must write the frame and complete
    // its commit before it returns.
    box->close();
    EXPECT_TRUE(c.isDone());
    EXPECT_FALSE(c.error());
    // The first box object still exists here; having closed it is enough for another to open the
    // same data.
    EXPECT_EQ(test::textOf(dir.open()->get("late")), "v");
}

using test::FileSizeLimit;

TEST(BoxWrite, FailedAppendIsCutBackAndUndone) {
    test::BoxDir dir;
    auto box = dir.open();
    test::await(box->put(k("a"), t("1")));
    const QByteArray before = test::readAll(box->dataPath());
    std::vector<std::string> notified;
    // Added after the first put has completed, so the list holds just the changes made under the
    // limit and their undoing.
    box->addListener([&](const BoxKey& key) { notified.push_back(key.text); });
    {
        // The append may grow the file by 40 bytes: the 1000-byte value stops partway, while the
        // short frame for "3" fits. That frame is awaited inside this scope, so it is written with
        // the limit still in force.
        FileSizeLimit limit(rlim_t(before.size() + 40));
        BoxCommit big = box->put(k("a"), t(std::string(1000, 'x')));
        // Small enough to fit by itself, but it shares the append with the big frame and so must
        // share its failure.
        BoxCommit other = box->put(k("b"), t("2"));
        QCoreApplication::processEvents();  // the append of a and b starts
        // Queued behind the failing append: it must survive the undo.
        BoxCommit later = box->put(k("a"), t("3"));
        EXPECT_THROW(test::await(big), HiveError);
        EXPECT_TRUE(other.isDone());
        EXPECT_TRUE(other.error());
        EXPECT_FALSE(box->contains(k("b")));
        // Key a has had three values: "1" on disk, the failed x's and the queued "3". Undoing the
        // middle one must not put "1" back over the newer value.
        EXPECT_EQ(test::textOf(box->get("a")), "3");
        test::await(later);
    }
    // Compared as a set, which leaves open how often and in what order the two keys are announced.
    EXPECT_EQ(std::set<std::string>(notified.begin(), notified.end()),
              (std::set<std::string>{"a", "b"}));
    // The partial write was cut off: the old bytes and then the later frame.
    const QByteArray after = test::readAll(box->dataPath());
    EXPECT_TRUE(after.startsWith(before));
    // The later frame must begin right where the old bytes end. Any of the x's left between them
    // would stand in the way of reading the log.
    EXPECT_EQ(after.mid(before.size()).toStdString(), textFrame("a", textValueBytes("3")));
    box->close();
    auto reopened = dir.open();
    EXPECT_EQ(test::textOf(reopened->get("a")), "3");
    EXPECT_FALSE(reopened->contains(k("b")));
}

TEST(BoxWrite, FailedAppendRestoresTheEarlierValueWhenNothingFollows) {
    test::BoxDir dir;
    auto box = dir.open();
    test::await(box->put(k("a"), t("1")));
    const auto size = test::readAll(box->dataPath()).size();
    // Five more bytes are too few for the put and for the deletion frame alike, so both fail and
    // both have to be undone.
    FileSizeLimit limit(rlim_t(size + 5));
    EXPECT_THROW(test::await(box->put(k("a"), t(std::string(100, 'y')))), HiveError);
    EXPECT_EQ(test::textOf(box->get("a")), "1");
    EXPECT_THROW(test::await(box->remove(k("a"))), HiveError);
    EXPECT_EQ(test::textOf(box->get("a")), "1");
    // Two failed appends later the file has its old length, so neither left a partial frame.
    EXPECT_EQ(test::readAll(box->dataPath()).size(), size);
}

TEST(BoxWrite, SixtyFirstOverwriteCompactsToOneFramePerEntry) {
    // 100 entries test the count of 60; at 400, 60 obsolete frames are also
    // exactly the 15 % ratio, which must be exceeded.
    for (const int live : {100, 400}) {
        SCOPED_TRACE(live);
        test::BoxDir dir;
        auto box = dir.open();
        std::vector<std::pair<BoxKey, BoxValue>> initial;
        for (int i = 0; i < live; ++i) initial.emplace_back(k("k" + std::to_string(i)), t("first"));
        test::await(box->putAll(std::move(initial)));
        // Overwrites k0 to k59 once each. That leaves k70 with its first value and the last key,
        // k99 or k399, unused for the write that tips the balance. Awaiting every put lets the box
        // weigh a compaction after each append.
        for (int i = 0; i < 60; ++i) test::await(box->put(k("k" + std::to_string(i)), t("second")));
        test::await(box->whenIdle());
        size_t frames = 0;
        onDisk(box->dataPath(), &frames);
        EXPECT_EQ(frames, size_t(live + 60)) << "compacted too early";
        EXPECT_EQ(box->obsoleteFrames(), 60);

        // The 61st obsolete frame passes both limits: 61 is more than 60, and with 400 entries
        // 61/400 is 15.25 %, where 60/400 was 15 %.
        test::await(box->put(k("k" + std::to_string(live - 1)), t("third")));
        test::await(box->whenIdle());
        const auto content = onDisk(box->dataPath(), &frames);
        EXPECT_EQ(frames, size_t(live));
        EXPECT_EQ(box->obsoleteFrames(), 0);
        // One key of each kind must come through: overwritten before the compaction, untouched,
        // and written by the put that set it off.
        EXPECT_EQ(content.at("k0"), "second");
        EXPECT_EQ(content.at("k70"), "first");
        EXPECT_EQ(content.at("k" + std::to_string(live - 1)), "third");
        // The box's idea of the log's end must follow the shorter file, since the next frame is
        // placed there.
        EXPECT_EQ(box->logEnd(), uint64_t(test::readAll(box->dataPath()).size()));

        // Appends after a compaction land at the new end, and the offsets still hold.
        test::await(box->put(k("k70"), t("fourth")));
        // A single obsolete frame is far below the limits, so this compaction has to be asked for.
        test::await(box->compact());
        EXPECT_EQ(onDisk(box->dataPath(), &frames).at("k70"), "fourth");
        EXPECT_EQ(frames, size_t(live));
        box->close();
        auto reopened = dir.open();
        EXPECT_EQ(reopened->size(), size_t(live));
        EXPECT_EQ(test::textOf(reopened->get("k0")), "second");
        EXPECT_EQ(test::textOf(reopened->get("k70")), "fourth");
        EXPECT_FALSE(QFile::exists(dir.file("test.hivec")));
    }
}

TEST(BoxWrite, ValuesNotYetReadSurviveACompaction) {
    test::BoxDir dir;
    {
        // The puts are neither awaited nor followed by a close: the box's end has to bring them to
        // the file before it is opened again.
        auto box = dir.open();
        for (int i = 0; i < 100; ++i) box->put(k("k" + std::to_string(i)), t("v" + std::to_string(i)));
        box->put(BoxKey::ofInt(5), t("int"));
    }
    auto box = dir.open();  // values stay unread in the file
    // The box holds 101 entries, and all 61 overwrites hit k0. The last one makes 61 obsolete
    // frames, about 60 % of the entries, so the compaction starts then, while the other 100 values
    // are still known by their place in the file alone.
    for (int i = 0; i < 61; ++i) test::await(box->put(k("k0"), t("again" + std::to_string(i))));
    test::await(box->whenIdle());
    EXPECT_EQ(box->obsoleteFrames(), 0);
    // These are read for the first time now, after their frames have moved, so a stale offset
    // would give a wrong value or an error.
    for (int i = 1; i < 100; ++i)
        ASSERT_EQ(test::textOf(box->get("k" + std::to_string(i))), "v" + std::to_string(i));
    EXPECT_EQ(test::textOf(box->get(BoxKey::ofInt(5))), "int");
    EXPECT_EQ(test::textOf(box->get("k0")), "again60");
}

TEST(BoxWrite, CompactionOfAShortenedLogFailsAndLeavesTheFileAlone) {
    test::BoxDir dir;
    auto box = dir.open();
    for (int i = 0; i < 10; ++i) box->put(k("k" + std::to_string(i)), t(std::string(100, 'z')));
    test::await(box->whenIdle());
    const QString path = box->dataPath();
    // Cut behind the open box's back: ten values of 100 bytes take over 1000 bytes, so most of the
    // frames it still counts on now lie beyond the end of the file.
    ASSERT_EQ(::truncate(path.toLocal8Bit().constData(), 300), 0);
    try {
        test::await(box->compact());
        FAIL() << "compaction should fail";
    } catch (const HiveError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not compact box: Unexpected EOF."));
    }
    EXPECT_FALSE(QFile::exists(dir.file("test.hivec")));
    // The shortened file must not be replaced by a compaction that could not read everything, and
    // the box goes on listing its ten keys.
    EXPECT_EQ(test::readAll(path).size(), 300);
    EXPECT_EQ(box->size(), 10u);
}

}  // namespace
}  // namespace md
