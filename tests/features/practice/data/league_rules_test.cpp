/*
 * Pins the league, countdown and participant parsing rules behind the leaderboard with tables of
 * inputs and expected results. Table rows run under a SCOPED_TRACE, so a failure names the row
 * that broke. The countdown takes its current time as an argument, so its rows hold on whatever
 * day the tests run. Parsing has two tables, one of objects that must give a participant and one
 * of objects that must throw.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTimeZone>

#include "features/practice/data/leaderboard_participant.h"
#include "features/practice/data/leaderboard_service.h"
#include "features/practice/data/league_info.h"

namespace md {
namespace {

// The lookup folds case and has no failure result: a name it does not know, such as "platinum",
// and an empty name both give Bronze.
TEST(LeagueRules, LeagueByNameIgnoresCaseAndDefaultsToBronze) {
    const struct {
        const char* name;
        const char* league;
    } cases[] = {{"GOLD", "Gold"},         {"gold", "Gold"},       {"Silver", "Silver"},
                 {"sapphire", "Sapphire"}, {"RUBY", "Ruby"},       {"diamond", "Diamond"},
                 {"bronze", "Bronze"},     {"platinum", "Bronze"}, {"", "Bronze"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getLeagueByName(QString::fromLatin1(c.name)).name, QString::fromLatin1(c.league));
    }
    EXPECT_EQ(getLeagueByName(QStringLiteral("Gold")).color, 0xFFF3C969u);
    EXPECT_EQ(getLeagueByName(QStringLiteral("Bronze")).description,
              QStringLiteral("Welcome to the leagues! Top 5 players advance to Silver."));
}

// Lower bounds are inclusive, so the table holds both sides of each one: 99 is still Bronze and
// 100 is Silver. Negative XP falls to Bronze too.
TEST(LeagueRules, SidebarLeagueFollowsTotalXp) {
    const struct {
        int xp;
        const char* league;
    } cases[] = {{0, "Bronze"},  {99, "Bronze"}, {100, "Silver"},   {299, "Silver"},
                 {300, "Gold"},  {599, "Gold"},  {600, "Sapphire"}, {999, "Sapphire"},
                 {1000, "Ruby"}, {1499, "Ruby"}, {1500, "Diamond"}, {-5, "Bronze"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xp);
        EXPECT_EQ(sidebarLeagueForXp(c.xp).name, QString::fromLatin1(c.league));
    }
    EXPECT_EQ(sidebarLeagueForXp(150).description,
              QStringLiteral("You are climbing fast! Top 3 players advance to Gold."));
    // 150 XP lies in Silver, and both ways of reaching that league must agree on its colour.
    EXPECT_EQ(sidebarLeagueForXp(150).color, getLeagueByName(QStringLiteral("silver")).color);
}

// The target is Sunday 23:59:59 local time. From a day upwards the text gives days and hours,
// below that hours and minutes, and the rest is cut off: Monday 00:00 leaves 6d 23h 59m 59s, shown
// as "6d 23h". Real elapsed time counts, so the same Monday reads "6d 22h" in the week that loses
// an hour and "7d 0h" in the one that gains it.
TEST(LeagueRules, CountdownToTheSundayReset) {
    const QTimeZone berlin("Europe/Berlin");
    // Without time zone data the zone is invalid and the Berlin rows would prove nothing, so stop
    // here.
    ASSERT_TRUE(berlin.isValid());
    const struct {
        const char* label;
        QDateTime now;
        const char* text;
    } cases[] = {
        {"Sunday half a second late", QDateTime(QDate(2026, 3, 8), QTime(23, 59, 59, 500)),
         "Resetting..."},
        {"Sunday at the reset", QDateTime(QDate(2026, 3, 8), QTime(23, 59, 59)), "0h 0m"},
        {"Sunday an hour before", QDateTime(QDate(2026, 3, 8), QTime(23, 0)), "0h 59m"},
        {"Monday midnight", QDateTime(QDate(2026, 3, 2), QTime(0, 0)), "6d 23h"},
        {"Saturday noon", QDateTime(QDate(2026, 3, 7), QTime(12, 0)), "1d 11h"},
        {"Monday of a week that loses an hour", QDateTime(QDate(2026, 3, 23), QTime(0, 0), berlin),
         "6d 22h"},
        {"Sunday the clocks go forward", QDateTime(QDate(2026, 3, 29), QTime(23, 0), berlin),
         "0h 59m"},
        {"Monday of a week that gains an hour", QDateTime(QDate(2026, 10, 19), QTime(0, 0), berlin),
         "7d 0h"},
        {"Sunday the clocks go back", QDateTime(QDate(2026, 10, 25), QTime(1, 0), berlin),
         "23h 59m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(leagueTimeRemaining(c.now), QString::fromLatin1(c.text));
    }
}

// xpGained wins over xp and may be integer text, but null counts as absent. The last expected
// field is true only where uid equals the id passed in.
TEST(LeagueRules, ParticipantFromJson) {
    const QString me = QStringLiteral("me");
    const struct {
        const char* label;
        QJsonObject json;
        LeaderboardParticipant expected;
    } cases[] = {
        {"xpGained as text wins over xp",
         {{"uid", "u1"}, {"displayName", "Kim"}, {"xpGained", "120"}, {"xp", 5}},
         {"u1", "Kim", "", 120, false}},
        {"xp when xpGained is null",
         {{"uid", "me"}, {"xpGained", QJsonValue::Null}, {"xp", 7}},
         {"me", "Anonymous Player", "", 7, true}},
        {"neither key", {{"uid", "u2"}}, {"u2", "Anonymous Player", "", 0, false}},
        {"nothing at all", {}, {"", "Anonymous Player", "", 0, false}},
        {"photo and bot flag",
         {{"uid", "u3"}, {"photoUrl", "https://img/x.png"}, {"isBot", true}, {"xp", 3.0}},
         {"u3", "Anonymous Player", "https://img/x.png", 3, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(LeaderboardParticipant::fromJson(c.json, me), c.expected);
    }

    // A missing key gets a default, but a present value of the wrong type throws. So 12.5 is not
    // cut to 12 and true is not read as 1, while 3.0 above passes as 3.
    const struct {
        const char* label;
        QJsonObject json;
    } failures[] = {
        {"fractional xp", {{"xp", 12.5}}},
        {"xp text that is no integer", {{"xpGained", "12.5"}}},
        {"xp as a boolean", {{"xp", true}}},
        {"uid a number", {{"uid", 5}}},
        {"displayName a list", {{"displayName", QJsonArray{}}}},
        {"photoUrl an object", {{"photoUrl", QJsonObject{}}}},
        {"isBot a text", {{"isBot", "yes"}}},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.label);
        EXPECT_THROW(LeaderboardParticipant::fromJson(c.json, me), LeaderboardFormatError);
    }
}

}  // namespace
}  // namespace md
