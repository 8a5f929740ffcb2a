#include "features/practice/data/leaderboard_service.h"

#include <QJsonObject>
#include <algorithm>
#include <array>

#include "core/errors.h"
#include "core/log.h"
#include "network/dio_network_client.h"

namespace md {

namespace {

const QString kComponent = QStringLiteral("LeaderboardService");

struct Bot {
    const char16_t* name;
    int offset;
};

// The local league's computer players and their distance to the user.
constexpr std::array<Bot, 14> kBots = {{{u"chopinProdigy2", 250},
                                        {u"keyboard_Cat", 195},
                                        {u"mozart2Cadet", 150},
                                        {u"BachToTh_Future", 110},
                                        {u"treblemaker75", 75},
                                        {u"solfeggioQueen", 45},
                                        {u"beethovenBFF", 20},
                                        {u"Melody_Muse", -15},
                                        {u"tempoMaster", -35},
                                        {u"cadenzaKid", -60},
                                        {u"FlatFifth", -95},
                                        {u"SharpNote", -135},
                                        {u"majorscale", -180},
                                        {u"MinorKeys12", -240}}};

// Outside the coroutine: GCC 12 cannot compile braced lists of
// QStringLiteral inside a coroutine body.
QJsonObject practiceSyncBody(int xpAdded, int goal) {
    return {{QStringLiteral("xpAdded"), xpAdded}, {QStringLiteral("goalPassed"), goal}};
}

}  // namespace

LeaderboardService& LeaderboardService::instance() {
    static LeaderboardService service(LeaderboardServiceDeps{
        [] { return AuthService::instance().currentUser(); }, PracticeClock::system(),
        []() -> std::unique_ptr<RestClient> { return std::make_unique<DioNetworkClient>(); }});
    return service;
}

LeaderboardService::LeaderboardService(LeaderboardServiceDeps deps) : deps_(std::move(deps)) {}

bool LeaderboardService::hasAccount() const {
    const auto user = deps_.currentUser ? deps_.currentUser() : std::nullopt;
    return user && !user->isAnonymous;
}

Task<> LeaderboardService::syncPractice(bool goalPassed, int xpAdded) {
    if (!hasAccount()) co_return;
    const int goal = goalPassed ? 1 : 0;
    try {
        auto client = deps_.newClient();
        co_await client->post(QStringLiteral("/api/v1/user/practice-sync"),
                              practiceSyncBody(xpAdded, goal));
        log::write(kComponent, QStringLiteral("Practice synced successfully: added %1 XP, goal: %2")
                                   .arg(xpAdded)
                                   .arg(goal));
    } catch (const std::exception& e) {
        log::write(kComponent, QStringLiteral("Failed to sync practice: ") + errorText(e));
    }
}

std::vector<LeaderboardParticipant> LeaderboardService::generateLocalLeaderboard(
    int userXp, const QString& displayName) const {
    std::vector<LeaderboardParticipant> rows;
    rows.push_back({QStringLiteral("current_user"),
                    displayName.isEmpty() ? QStringLiteral("You") : displayName, QString(), userXp,
                    true});
    const int weekday = deps_.clock->now().date().dayOfWeek();  // 1 Monday .. 7 Sunday
    for (const Bot& bot : kBots) {
        const QString name = QString::fromUtf16(bot.name);
        int nameSum = 0;
        for (QChar c : name) nameSum += c.unicode();
        const int xp = std::max(0, userXp + bot.offset + weekday * (nameSum % 20));
        rows.push_back({QStringLiteral("bot_") + name, name, QString(), xp, false});
    }
    // QString's ordering compares UTF-16 code units.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a.xp != b.xp ? a.xp > b.xp : a.displayName < b.displayName;
    });
    return rows;
}

}  // namespace md
