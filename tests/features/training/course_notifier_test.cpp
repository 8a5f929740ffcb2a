#include <gtest/gtest.h>

#include <QUrlQuery>

#include "features/discover/discover_fixture.h"
#include "features/training/providers/course_notifier.h"
#include "support/test_support.h"

namespace md {
namespace {

using test::CatalogueBackend;
using test::FakeReply;

const QString kSections = QStringLiteral("/api/v1/practice/sections");

FakeReply page(const QStringList& slugs, const QJsonValue& cursor, int delayMs = 0) {
    QJsonArray songs;
    for (const QString& slug : slugs) songs.append(CatalogueBackend::song(slug));
    QJsonObject body{{"songs", songs}};
    if (!cursor.isUndefined()) body.insert("nextCursor", cursor);
    FakeReply reply = FakeReply::json(body);
    reply.delayMs = delayMs;
    return reply;
}

class CourseNotifierTest : public ::testing::Test {
protected:
    std::unique_ptr<CourseNotifier> make() {
        auto notifier = std::make_unique<CourseNotifier>(
            std::make_shared<DiscoverRepository>(backend.client()));
        settle(*notifier);
        return notifier;
    }
    static void settle(CourseNotifier& notifier) {
        EXPECT_TRUE(test::waitUntil([&] { return !notifier.state().isLoading; }));
    }
    // The "cursor" of each request so far ("-" when none was sent); every
    // request asks for 5 songs.
    QStringList cursorsSent() const {
        QStringList out;
        for (const auto& r : backend.api.requestsTo(kSections)) {
            const QUrlQuery query(r.query);
            EXPECT_EQ(r.method, "GET");
            EXPECT_EQ(query.queryItemValue("size"), "5");
            out << (query.hasQueryItem("cursor") ? query.queryItemValue("cursor")
                                                 : QStringLiteral("-"));
        }
        return out;
    }
    static QList<int> songsPerSection(const CourseState& state) {
        QList<int> out;
        for (int i = 0; i < state.sections.size(); ++i) {
            EXPECT_EQ(state.sections[i].number, i + 1);
            out << int(state.sections[i].songs.size());
        }
        return out;
    }

    CatalogueBackend backend;
};

TEST_F(CourseNotifierTest, ConstructionAsksForTheFirstPageOnceAndCallsMeanwhileSendNothing) {
    backend.api.on("GET", kSections, page({"a"}, "c1", 150));
    CourseNotifier notifier(std::make_shared<DiscoverRepository>(backend.client()));
    EXPECT_TRUE(notifier.state().isLoading);
    test::run(notifier.loadMore());
    test::run(notifier.loadMore());
    settle(notifier);
    EXPECT_EQ(cursorsSent(), QStringList{"-"});
    EXPECT_EQ(songsPerSection(notifier.state()), QList<int>{1});
    EXPECT_EQ(notifier.state().sections[0].songs[0].slug, "a");
    EXPECT_EQ(notifier.state().nextCursor, "c1");
    EXPECT_TRUE(notifier.state().hasMore);
}

TEST_F(CourseNotifierTest, PagesBecomeSectionsUntilTheServerHasNoMore) {
    const struct Case {
        const char* name;
        QList<FakeReply> replies;
        QStringList cursorsSent;
        QList<int> songsPerSection;
        std::optional<QString> cursor;
    } cases[] = {
        {"a null cursor ends the paging and keeps the old one",
         {page({"a", "b"}, "c1"), page({"c"}, QJsonValue::Null)},
         {"-", "c1"},
         {2, 1},
         "c1"},
        {"a missing cursor ends the paging",
         {page({"a"}, "c1"), page({"b"}, QJsonValue::Undefined)},
         {"-", "c1"},
         {1, 1},
         "c1"},
        {"an empty cursor ends the paging and is never sent", {page({"a"}, "")}, {"-"}, {1}, ""},
        {"a cursor without songs is an empty last section",
         {page({"a"}, "c1"), page({}, "c2")},
         {"-", "c1"},
         {1, 0},
         "c2"},
        {"an answer that is no object is one empty last section",
         {FakeReply::raw("[1,2]")},
         {"-"},
         {0},
         std::nullopt},
        {"a text answer after a page",
         {page({"a"}, "c1"), page({"b"}, "c2"), FakeReply::text("busy")},
         {"-", "c1", "c2"},
         {1, 1, 0},
         "c2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.api.onSequence("GET", kSections, c.replies);
        const int before = int(backend.api.requestsTo(kSections).size());
        auto notifier = make();
        for (int i = 0; i < 4; ++i) test::run(notifier->loadMore());
        EXPECT_EQ(cursorsSent().mid(before), c.cursorsSent);
        EXPECT_EQ(songsPerSection(notifier->state()), c.songsPerSection);
        EXPECT_EQ(notifier->state().nextCursor, c.cursor);
        EXPECT_FALSE(notifier->state().hasMore);
        EXPECT_FALSE(notifier->state().isLoading);
    }
}

TEST_F(CourseNotifierTest, AFailedPageKeepsTheCourseAndTheNextCallRepeatsTheCursor) {
    backend.api.onSequence("GET", kSections,
                           {page({"a", "b"}, "c1"), FakeReply::json(QJsonObject{}, 500),
                            page({"x"}, QJsonValue::Null)});
    auto notifier = make();
    const CourseState first = notifier->state();
    test::run(notifier->loadMore());
    const CourseState failed = notifier->state();
    EXPECT_EQ(failed.sections, first.sections);
    EXPECT_EQ(failed.nextCursor, "c1");
    EXPECT_TRUE(failed.hasMore);
    EXPECT_FALSE(failed.isLoading);
    EXPECT_TRUE(failed.loadError);

    test::run(notifier->loadMore());
    EXPECT_EQ(cursorsSent(), (QStringList{"-", "c1", "c1"}));
    EXPECT_EQ(songsPerSection(notifier->state()), (QList<int>{2, 1}));
    EXPECT_FALSE(notifier->state().loadError);
    EXPECT_FALSE(notifier->state().hasMore);
}

TEST_F(CourseNotifierTest, AFailedFirstPageLeavesNoSectionsAndIsRecorded) {
    backend.api.onSequence("GET", kSections,
                           {FakeReply::json(QJsonObject{}, 503), page({"a"}, "c1")});
    auto notifier = make();
    EXPECT_TRUE(notifier->state().sections.isEmpty());
    EXPECT_TRUE(notifier->state().loadError);
    EXPECT_TRUE(notifier->state().hasMore);
    test::run(notifier->loadMore());
    EXPECT_EQ(songsPerSection(notifier->state()), QList<int>{1});
    EXPECT_EQ(cursorsSent(), (QStringList{"-", "-"}));
}

TEST_F(CourseNotifierTest, UnreadableSongDataIsAFailure) {
    backend.api.on("GET", kSections,
                   FakeReply::json(QJsonObject{{"songs", QJsonArray{QJsonObject{{"slug", 7}}}},
                                               {"nextCursor", "c1"}}));
    auto notifier = make();
    EXPECT_TRUE(notifier->state().sections.isEmpty());
    EXPECT_TRUE(notifier->state().loadError);
}

TEST_F(CourseNotifierTest, ADisposedNotifierIgnoresALateAnswer) {
    backend.api.on("GET", kSections, page({"a"}, "c1", 100));
    auto notifier =
        std::make_unique<CourseNotifier>(std::make_shared<DiscoverRepository>(backend.client()));
    int changes = 0;
    QObject::connect(notifier.get(), &NotifierBase::changed, [&] { ++changes; });
    notifier.reset();
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(backend.api.count(kSections), 1);
    EXPECT_EQ(changes, 0);
}

TEST_F(CourseNotifierTest, TheProcessWideCourseIsMadeOnceAtFirstRead) {
    backend.api.on("GET", kSections, page({"a"}, "c1"));
    resetCourseScope([this] { return std::make_shared<DiscoverRepository>(backend.client()); });
    EXPECT_EQ(backend.api.count(kSections), 0);
    CourseNotifier& course = courseProvider();
    EXPECT_EQ(&course, &courseProvider());
    settle(course);
    EXPECT_EQ(backend.api.count(kSections), 1);
    EXPECT_EQ(songsPerSection(course.state()), QList<int>{1});
    resetCourseScope();
}

}  // namespace
}  // namespace md
