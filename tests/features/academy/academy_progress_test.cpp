/*
 * Checks how the served course is parsed, which node a completion opens, and how progress is
 * stored and read back. The unlock rules run on courses built in memory by course(), the parser on
 * JSON given to parse(). AcademyProgress is tested over the Hive store and then over a map whose
 * writes can fail. Those failures pin down an order: the unlocked list is written before the
 * node's own record, so an interrupted save can lose stars but cannot keep the next lesson locked.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "features/academy/data/academy_unlocks.h"
#include "features/academy/providers/academy_progress_notifier.h"
#include "hive/hive_service.h"
#include "support/test_support.h"

namespace md {
namespace {

// Fills in only section numbers, node ids and shortcut flags, the fields used for unlocking. It
// skips the JSON parser, so an error there does not disturb the unlock tests.
AcademyCurriculum course(int sections, const QStringList& shortcuts = {}) {
    AcademyCurriculum c;
    for (int s = 1; s <= sections; ++s) {
        AcademySection section;
        section.index = s;
        for (int n = 1; n <= 4; ++n) {
            AcademyNode node;
            node.id = QStringLiteral("%1-%2").arg(s).arg(n);
            node.isShortcut = shortcuts.contains(node.id);
            section.nodes.push_back(node);
        }
        c.sections.push_back(section);
    }
    return c;
}

// Text that is not a JSON object becomes an empty object here and so an empty course. A typing
// slip in a test's literal would therefore not raise an error by itself.
AcademyCurriculum parse(const char* json) {
    return AcademyCurriculum::fromJson(QJsonDocument::fromJson(json).object());
}

TEST(AcademyCurriculum, ReadsTheServedFormat) {
    // Missing and null sections both mean an empty course, unlike a value of the wrong type, which
    // throws.
    EXPECT_TRUE(parse("{}").sections.empty());
    EXPECT_TRUE(parse(R"({"sections": null})").sections.empty());
    // What is left out gets a default: the section's index reads as 1, the hand as "both" and the
    // shortcut flag as false. Unknown keys such as "extra" and "version" are ignored.
    const AcademyCurriculum c = parse(R"({"sections": [{"title": "Start", "nodes": [
        {"id": "1-1", "title": "Keys", "gcsPath": "a/b.mxl", "defaultBpm": 80, "isShortcut": true, "extra": 1},
        {"id": "1-2", "hand": "left"}]}], "version": 3})");
    ASSERT_EQ(c.sections.size(), 1u);
    EXPECT_EQ(c.sections[0].index, 1);
    EXPECT_EQ(c.sections[0].title, QStringLiteral("Start"));
    ASSERT_EQ(c.sections[0].nodes.size(), 2u);
    EXPECT_EQ(c.sections[0].nodes[0].hand, QStringLiteral("both"));
    EXPECT_EQ(c.sections[0].nodes[0].gcsPath, QStringLiteral("a/b.mxl"));
    EXPECT_TRUE(c.sections[0].nodes[0].isShortcut);
    EXPECT_EQ(c.sections[0].nodes[1].hand, QStringLiteral("left"));
    EXPECT_FALSE(c.sections[0].nodes[1].isShortcut);
    // A section number past int is held at its end, not converted at random.
    EXPECT_EQ(parse(R"({"sections": [{"index": 1e300}]})").sections.at(0).index, 2147483647);

    // One wrong type anywhere rejects the whole course instead of skipping the entry. Nothing is
    // converted: "3" is not taken as 3, nor is 80.5 rounded.
    const char* failures[] = {
        R"({"sections": [{"index": "3"}]})",
        R"({"sections": [{"nodes": [{"defaultBpm": 80.5}]}]})",
        R"({"sections": [{"nodes": ["1-1"]}]})",
        R"({"sections": [7]})",
        R"({"sections": {"index": 1}})",
        R"({"sections": [{"nodes": [{"id": 11}]}]})",
        R"({"sections": [{"nodes": [{"isShortcut": "yes"}]}]})",
    };
    for (const char* json : failures) {
        SCOPED_TRACE(json);
        EXPECT_THROW(parse(json), AcademyFormatError);
    }
}

TEST(AcademyUnlocks, NextNodeAfterAFirstCompletion) {
    const AcademyCurriculum plain = course(24);
    const AcademyCurriculum shortcuts = course(24, {QStringLiteral("3-2"), QStringLiteral("24-1")});
    // A node opens its successor, and the last of a section opens the first of the next: 3-4 leads
    // to 4-1. A shortcut jumps there directly, so 3-2 gives 4-1 instead of 3-3. In section 24 the
    // last node or a shortcut has nothing to open. Unknown ids and ids of another form give
    // nothing either.
    const struct {
        const char* id;
        const AcademyCurriculum* curriculum;
        std::optional<QString> next;
    } cases[] = {
        {"3-2", &plain, QStringLiteral("3-3")},
        {"3-4", &plain, QStringLiteral("4-1")},
        {"24-4", &plain, std::nullopt},
        {"3-2", &shortcuts, QStringLiteral("4-1")},
        {"24-1", &shortcuts, std::nullopt},
        {"9-9", &plain, std::nullopt},
        {"3", &plain, std::nullopt},
        {"3-2-1", &plain, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(findNextNode(QString::fromLatin1(c.id), *c.curriculum), c.next);
    }
    EXPECT_EQ(academyNodeKey(QStringLiteral("3-2")), QStringLiteral("academy_progress_3-2"));
}

// Preferences in a map, with one key whose writes can be made to fail. This makes it possible to
// stop a save between its two writes.
class MemoryPreferences : public AcademyPreferences {
public:
    std::map<QString, QVariant> values;
    QString failKey;  // writes of this key fail
    // A missing key reads as an invalid QVariant, which AcademyProgress takes as nothing stored.
    QVariant read(const QString& key) const override {
        const auto it = values.find(key);
        return it == values.end() ? QVariant() : it->second;
    }
    // The arguments are taken by value because a coroutine copies them into its frame; references
    // could dangle across a wait.
    Task<> write(QString key, QVariant value) override {
        // Thrown before the assignment, so a failed write leaves the old value in place.
        if (key == failKey) throw AppError(QStringLiteral("disk full"));
        values[key] = value;
        co_return;
    }
};

TEST(AcademyProgress, RecordsStarsAndUnlocksInTheStore) {
    test::openTestStore();
    auto& hive = HiveService::instance();
    // The keys used below are cleared first, so the result does not depend on what the store
    // already held.
    test::run(hive.deletePref(QStringLiteral("academy_unlocked_nodes")));
    for (const char* id : {"3-2", "4-4", "25-1", "3-5"})
        test::run(hive.deletePref(academyNodeKey(QString::fromLatin1(id))));

    const AcademyCurriculum c = course(24);
    AcademyProgress progress(AcademyPreferences::store());
    // With nothing stored, the first lesson is open all the same.
    EXPECT_EQ(progress.state().unlocked, QStringList{QStringLiteral("1-1")});
    EXPECT_TRUE(progress.state().progress.empty());

    // Completing 3-2 opens 3-3 alone; the nodes before it stay as they were.
    test::run(progress.saveProgress(QStringLiteral("3-2"), c, 2));
    EXPECT_EQ(hive.getPrefValue(academyNodeKey(QStringLiteral("3-2"))).toMap(),
              (QVariantMap{{QStringLiteral("completed"), true}, {QStringLiteral("stars"), 2}}));
    EXPECT_EQ(progress.state().unlocked,
              (QStringList{QStringLiteral("1-1"), QStringLiteral("3-3")}));
    // Stars only go up: 1 after 2 changes nothing, while 3 further down replaces the 2. A repeat
    // adds no second unlock either.
    test::run(progress.saveProgress(QStringLiteral("3-2"), c, 1));
    EXPECT_EQ(progress.state().of(QStringLiteral("3-2")), (NodeProgress{true, 2}));
    EXPECT_EQ(progress.state().unlocked.size(), 2);
    test::run(progress.saveProgress(QStringLiteral("3-2"), c, 3));
    EXPECT_EQ(hive.getPrefValue(academyNodeKey(QStringLiteral("3-2")))
                  .toMap()
                  .value(QStringLiteral("stars")),
              3);

    test::run(progress.saveProgress(QStringLiteral("4-4"), c,
                                    1));  // a test-out opens the next section only
    EXPECT_EQ(progress.state().unlocked.last(), QStringLiteral("5-1"));
    EXPECT_FALSE(progress.state().of(QStringLiteral("4-1")).completed);
    // Section 25 and a fifth node are not in the course, so neither id may be recorded. The reread
    // below confirms it.
    test::run(progress.saveProgress(QStringLiteral("25-1"), c, 3));
    test::run(progress.saveProgress(QStringLiteral("3-5"), c, 3));

    // A second object knows only what reached the store, so this checks the saved data and not the
    // memory of the first.
    AcademyProgress reread(AcademyPreferences::store());
    EXPECT_EQ(reread.state().unlocked, progress.state().unlocked);
    EXPECT_EQ(reread.state().of(QStringLiteral("3-2")), (NodeProgress{true, 3}));
    EXPECT_EQ(reread.state().progress.count(QStringLiteral("25-1")), 0u);
    EXPECT_EQ(reread.state().progress.count(QStringLiteral("3-5")), 0u);
}

TEST(AcademyProgress, FailedWritesNeverLockTheNextLesson) {
    const AcademyCurriculum c = course(24);
    auto prefs = std::make_shared<MemoryPreferences>();
    AcademyProgress progress(prefs);

    // Fails the first of the two writes. State and store must then both be as before, and the
    // empty map shows that the node's record was not written ahead of the list.
    prefs->failKey = QString::fromLatin1(AcademyProgress::kUnlockedKey);
    EXPECT_THROW(test::run(progress.saveProgress(QStringLiteral("1-1"), c, 2)), AppError);
    EXPECT_EQ(progress.state(), AcademyProgressState{});
    EXPECT_TRUE(prefs->values.empty());

    // Now the list is written and the node's record fails: 1-2 stays open, in memory and after a
    // reread, but 1-1 does not count as completed.
    prefs->failKey = academyNodeKey(QStringLiteral("1-1"));
    EXPECT_THROW(test::run(progress.saveProgress(QStringLiteral("1-1"), c, 2)), AppError);
    EXPECT_EQ(progress.state().unlocked,
              (QStringList{QStringLiteral("1-1"), QStringLiteral("1-2")}));
    EXPECT_FALSE(progress.state().of(QStringLiteral("1-1")).completed);
    AcademyProgress reread(prefs);
    EXPECT_TRUE(reread.state().unlocked.contains(QStringLiteral("1-2")));

    prefs->failKey.clear();
    // As 1-1 was never recorded, this is once more a first completion. 1-2 is already in the list
    // and must not be added twice, so the size stays at 2.
    test::run(progress.saveProgress(QStringLiteral("1-1"), c, 2));  // a first completion again
    EXPECT_EQ(progress.state().unlocked.size(), 2);
    EXPECT_EQ(progress.state().of(QStringLiteral("1-1")), (NodeProgress{true, 2}));
}

}  // namespace
}  // namespace md
