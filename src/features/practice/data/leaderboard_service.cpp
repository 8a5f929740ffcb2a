/*
 * Keeps a signed-in user's XP in step with the server and produces the league rows. syncPractice
 * posts points just earned, syncXp posts the whole total, and fetchLeaderboard first sends what is
 * still owed, then reads the board or builds a local one. They share lastSyncedXp_, the total the
 * server is taken to hold, which is empty while unknown. The store must already include new points
 * when syncPractice runs. Guests and signed-out users cause no network traffic and get the local
 * board.
 */
#include "features/practice/data/leaderboard_service.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>
#include <algorithm>
#include <array>

#include "core/errors.h"
#include "core/log.h"
#include "features/practice/data/training_store.h"
#include "network/dio_network_client.h"
#include "network/server_not_set_up.h"

namespace md {

namespace {

const QString kComponent = QStringLiteral("LeaderboardService");

struct Bot {
    // A pointer to a literal lets the table be constexpr; the QString is made when a row is built.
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

// Outside the coroutines: GCC 12 cannot compile braced lists of
// QStringLiteral inside a coroutine body.
QJsonObject practiceSyncBody(int xpAdded, int goal) {
    return {{QStringLiteral("xpAdded"), xpAdded}, {QStringLiteral("goalPassed"), goal}};
}

QJsonObject xpSyncBody(int xp, const QString& displayName, const QString& photoUrl) {
    return {{QStringLiteral("xp"), xp},
            {QStringLiteral("displayName"), displayName},
            {QStringLiteral("photoUrl"), photoUrl}};
}

QString localName(const std::optional<AuthUser>& user) {
    // A guest with a display name is shown under it; "Guest" is only for one without.
    if (user && !user->displayName.isEmpty()) return user->displayName;
    return user && user->isAnonymous ? QStringLiteral("Guest") : QStringLiteral("You");
}

// One unreadable member discards the whole list, as the exception leaves before any row is
// returned.
std::vector<LeaderboardParticipant> membersOf(const QJsonArray& members, const QString& uid) {
    std::vector<LeaderboardParticipant> rows;
    rows.reserve(members.size());
    for (const QJsonValue& member : members) {
        if (!member.isObject())
            throw LeaderboardFormatError(QStringLiteral("a member is not an object"));
        rows.push_back(LeaderboardParticipant::fromJson(member.toObject(), uid));
    }
    return rows;
}

}  // namespace

LeaderboardService& LeaderboardService::instance() {
    // Built on the first call. The lambdas ask the other singletons at each use, so a later
    // sign-in or a changed total is seen.
    static LeaderboardService service(LeaderboardServiceDeps{
        [] { return AuthService::instance().currentUser(); }, PracticeClock::system(),
        []() -> std::unique_ptr<RestClient> { return std::make_unique<DioNetworkClient>(); },
        [] { return TrainingStore::instance().totalXp(); }});
    return service;
}

LeaderboardService::LeaderboardService(LeaderboardServiceDeps deps) : deps_(std::move(deps)) {}

std::optional<AuthUser> LeaderboardService::accountUser() const {
    // An unset callback counts as signed out.
    auto user = deps_.currentUser ? deps_.currentUser() : std::nullopt;
    if (user && user->isAnonymous) return std::nullopt;
    return user;
}

int LeaderboardService::totalXp() const {
    return deps_.totalXp ? deps_.totalXp() : 0;
}

// Turns a failed post into false instead of an exception, and leaves lastSyncedXp_ alone so that
// each caller can decide what the outcome means for it.
Task<bool> LeaderboardService::postPractice(bool goalPassed, int xpAdded) {
    const int goal = goalPassed ? 1 : 0;
    try {
        // Client and body live in the coroutine frame, so they last until the awaited post has
        // finished.
        auto client = deps_.newClient();
        const QJsonObject body = practiceSyncBody(xpAdded, goal);
        co_await client->post(QStringLiteral("/api/v1/user/practice-sync"), body);
        log::write(kComponent, QStringLiteral("Practice synced successfully: added %1 XP, goal: %2")
                                   .arg(xpAdded)
                                   .arg(goal));
        co_return true;
    } catch (const std::exception& e) {
        log::write(kComponent, QStringLiteral("Failed to sync practice: ") + errorText(e));
    }
    co_return false;
}

Task<> LeaderboardService::syncPractice(bool goalPassed, int xpAdded) {
    if (!accountUser()) co_return;
    const bool sent = co_await postPractice(goalPassed, xpAdded);
    // The points are in the store's total already; when the server did not
    // take them, the next catch-up must send them.
    if (sent) {
        if (lastSyncedXp_) *lastSyncedXp_ += xpAdded;
    } else if (!lastSyncedXp_) {
        // With a total of 120 of which 20 were just earned, the baseline becomes 100 and the next
        // fetch sends 20. A baseline already known stays as it is, which leaves the same gap.
        lastSyncedXp_ = totalXp() - xpAdded;
    }
}

Task<std::vector<LeaderboardParticipant>> LeaderboardService::fetchLeaderboard() {
    // User, total and name are read before the first co_await, so the rows describe one user and
    // one total even if either changes while a request is under way.
    const std::optional<AuthUser> user = deps_.currentUser ? deps_.currentUser() : std::nullopt;
    const int total = totalXp();
    const QString name = localName(user);
    if (user && !user->isAnonymous) {
        try {
            // An empty optional differs from any int, so the first fetch enters here too.
            if (lastSyncedXp_ != total) {
                const bool known = lastSyncedXp_.has_value();
                // Without a baseline the gap can't be measured, so 0 points are posted.
                const int delta = known ? total - *lastSyncedXp_ : 0;
                // A total that fell, say from 120 to 90, also posts 0; on success the baseline
                // then drops to 90.
                const int catchUp = std::max(delta, 0);
                const bool sent = co_await postPractice(false, catchUp);
                if (sent) {
                    // Added rather than overwritten because syncPractice may run during the await.
                    // From 100 with 20 owed, a concurrent post of 10 makes it 110, and adding
                    // gives 130; storing the old total of 120 would send those 10 again.
                    if (lastSyncedXp_ && delta >= 0)
                        *lastSyncedXp_ += catchUp;
                    else
                        lastSyncedXp_ = total;
                } else if (!lastSyncedXp_) {
                    // Reached only if there was no baseline before the post, so catchUp is 0 and
                    // the present total becomes the starting point for later gaps.
                    lastSyncedXp_ = total - catchUp;
                }
            }
            // The board is requested even when the catch-up post failed.
            auto client = deps_.newClient();
            const QJsonValue answer =
                co_await client->get(QStringLiteral("/api/v1/leagues/current"));
            if (answer.isObject()) {
                const QJsonObject object = answer.toObject();
                const QJsonValue league = object.value(QStringLiteral("league"));
                // Set before the members are read, so the server's league is kept even if the rows
                // end up being local.
                if (league.isUndefined() || league.isNull())
                    currentLeague_ = QStringLiteral("bronze");
                else if (league.isString())
                    currentLeague_ = league.toString();
                else
                    throw LeaderboardFormatError(QStringLiteral("\"league\" is not text"));
                const QJsonValue members = object.value(QStringLiteral("members"));
                // An answer without a members array falls through to the local board without an
                // error.
                if (members.isArray()) co_return membersOf(members.toArray(), user->uid);
            }
        } catch (const ServerNotSetUpError&) {
            // A board made up locally would hide that no server can ever answer.
            throw;
        } catch (const std::exception& e) {
            log::write(kComponent,
                       QStringLiteral("Error fetching leaderboard, falling back to local: ") +
                           errorText(e));
        }
    }
    co_return generateLocalLeaderboard(total, name);
}

Task<> LeaderboardService::syncXp() {
    const auto user = accountUser();
    if (!user) co_return;
    const int total = totalXp();
    try {
        auto client = deps_.newClient();
        const QJsonObject body = xpSyncBody(total, user->displayName, user->photoUrl);
        co_await client->post(QStringLiteral("/api/v1/user/xp"), body);
        // Records the total that was sent, not the present one, so points the store gained during
        // the post still show up as a gap.
        lastSyncedXp_ = total;
        log::write(kComponent, QStringLiteral("XP synced successfully: %1").arg(total));
    } catch (const std::exception& e) {
        log::write(kComponent, QStringLiteral("Failed to sync XP: ") + errorText(e));
    }
}

QString LeaderboardService::getLeagueTimeRemaining() const {
    return leagueTimeRemaining(deps_.clock->now());
}

QString leagueTimeRemaining(const QDateTime& now) {
    const QDate today = now.date();
    const int weekday = today.dayOfWeek();
    // The week ends on Sunday at 23:59:59 in the time zone of now. Wednesday is day 3, so 4 days
    // are added; on Sunday none are.
    const QDateTime reset(today.addDays((7 - weekday) % 7), QTime(23, 59, 59), now.timeZone());
    const qint64 remainingMs = now.msecsTo(reset);
    // Negative only during the last second of Sunday.
    if (remainingMs < 0) return QStringLiteral("Resetting...");
    // Partial minutes are dropped. Friday 21:59:59 is normally 3000 minutes before the reset: 2
    // days and 50 % 24 = 2 hours, shown as "2d 2h".
    const qint64 minutesTotal = remainingMs / 60000;
    const qint64 days = minutesTotal / (24 * 60);
    const qint64 hours = (minutesTotal / 60) % 24;
    const qint64 minutes = minutesTotal % 60;
    if (days >= 1) return QStringLiteral("%1d %2h").arg(days).arg(hours);
    return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
}

std::vector<LeaderboardParticipant> LeaderboardService::generateLocalLeaderboard(
    int userXp, const QString& displayName) const {
    std::vector<LeaderboardParticipant> rows;
    // The same uid as kCurrentUserUid, by which climbWindow and climbOrder find the player.
    rows.push_back({QStringLiteral("current_user"),
                    displayName.isEmpty() ? QStringLiteral("You") : displayName, QString(), userXp,
                    true});
    const int weekday = deps_.clock->now().date().dayOfWeek();  // 1 Monday .. 7 Sunday
    for (const Bot& bot : kBots) {
        const QString name = QString::fromUtf16(bot.name);
        int nameSum = 0;
        for (QChar c : name) nameSum += c.unicode();
        // The name's character sum gives each bot a fixed daily step from 0 to 19, so results
        // repeat for the same day and XP. With user XP 100, offset 45, step 7 and Wednesday, the
        // bot has 100 + 45 + 21 = 166. The floor of 0 matters for low totals.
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
