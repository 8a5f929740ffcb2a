/*
 * Drives the curriculum notifier through a real network client against two local fake backends and
 * follows its state from idle through loading to data or failed. A test sets the reply with
 * answer(), starts a load with ensureLoaded() or invalidate(), waits on settled() and then reads
 * the state, the value and the number of requests. The two ways of loading differ: ensureLoaded()
 * leaves a finished result alone, good or failed, while invalidate() fetches again.
 */
#include <gtest/gtest.h>

#include "features/academy/providers/academy_curriculum_notifier.h"
#include "network/dio_network_client.h"
#include "network/fake_backend_fixture.h"
#include "network/fake_credentials_fixture.h"
#include "support/test_support.h"

namespace md {
namespace {

class CurriculumTest : public ::testing::Test {
protected:
    // The address lambdas capture only this, so they can name backends that are declared further
    // down. They must not be called before the whole fixture is constructed.
    AcademyCurriculumNotifier notifier{[this]() -> std::unique_ptr<RestClient> {
        NetworkClientDeps deps;
        deps.addresses = {[this] { return mainApi.baseUrl(); }, [this] { return mlApi.baseUrl(); }};
        deps.clientIds = std::make_shared<test::FixedClientId>(QStringLiteral("client-1"));
        deps.idTokens = std::make_shared<test::FakeIdTokens>();
        return std::make_unique<DioNetworkClient>(deps);
    }};
    void answer(test::FakeReply reply) {
        mainApi.on("GET", QStringLiteral("/api/v1/academy/curriculum"), std::move(reply));
    }
    int requests() const { return mainApi.count(QStringLiteral("/api/v1/academy/curriculum")); }

    test::FakeBackend mainApi;
    test::FakeBackend mlApi;
};

TEST_F(CurriculumTest, LoadsOnceFromTheMainApiAndKeepsIt) {
    // Index 2 on the only section shows that the served number is kept and not replaced by the
    // section's position.
    answer(test::FakeReply::raw(R"({"sections":[{"index":2,"nodes":[{"id":"2-1"}]}]})"));
    EXPECT_EQ(notifier.state().kind, AcademyCurriculumState::Kind::idle);
    EXPECT_EQ(notifier.currentValue(), std::nullopt);
    notifier.ensureLoaded();
    EXPECT_EQ(notifier.state().kind, AcademyCurriculumState::Kind::loading);
    test::run(notifier.settled());
    ASSERT_EQ(notifier.state().kind, AcademyCurriculumState::Kind::data);
    ASSERT_TRUE(notifier.currentValue());
    EXPECT_EQ(notifier.currentValue()->sections.at(0).index, 2);
    // The state is already data, so this call must send nothing and the count stays at 1.
    notifier.ensureLoaded();
    test::run(notifier.settled());
    EXPECT_EQ(requests(), 1);
    EXPECT_TRUE(mlApi.requests().isEmpty());
}

TEST_F(CurriculumTest, FailuresAreKeptUntilRetried) {
    const struct {
        const char* label;
        test::FakeReply reply;
        const char* error;
    } cases[] = {
        {"a list", test::FakeReply::raw("[1,2]"), "Invalid curriculum response format"},
        {"a wrong type", test::FakeReply::raw(R"({"sections":[{"index":"3"}]})"),
         "Curriculum key \"index\" is not an integer"},
        {"server error", test::FakeReply::empty(500), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        answer(c.reply);
        // No ensureLoaded() comes first: invalidate() itself starts the load, from idle in the
        // first round and from a kept failure in the later ones.
        notifier.invalidate();
        test::run(notifier.settled());
        EXPECT_EQ(notifier.state().kind, AcademyCurriculumState::Kind::failed);
        EXPECT_EQ(notifier.currentValue(), std::nullopt);
        // The server error has no fixed text in the table, so only its kind is checked.
        if (c.error) EXPECT_EQ(notifier.state().error, QString::fromUtf8(c.error));
    }
    const int before = requests();
    notifier.ensureLoaded();  // a failure is kept
    EXPECT_EQ(requests(), before);
    // An empty object is a valid course without sections, so the retry ends in data, not in a
    // format error.
    answer(test::FakeReply::raw("{}"));
    notifier.invalidate();
    test::run(notifier.settled());
    EXPECT_EQ(notifier.state().kind, AcademyCurriculumState::Kind::data);
    EXPECT_EQ(requests(), before + 1);
}

}  // namespace
}  // namespace md
