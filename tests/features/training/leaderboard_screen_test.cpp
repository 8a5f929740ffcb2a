/*
 * Opens a LeaderboardScreen in a plain window with lambdas in place of the server, then checks
 * what its widgets show. The lambdas read the fixture's fields when they are called, so a test
 * sets rows, league or a failure flag first and then calls open(), which returns after the first
 * fetch has left the loading state. The running fetch count shows whether an action went back for
 * new data. Tests that depend on who is signed in install a fake account before opening the
 * screen.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include "features/settings/display_name_dialog.h"
#include "features/settings/settings_logic.h"
#include "shared/utils/avatar_images.h"
#include "features/training/screens/leaderboard_screen.h"
#include "features/training/widgets/leaderboard_row.h"
#include "features/training/widgets/league_avatar.h"
#include "features/training/widgets/league_shield.h"
#include "network/server_not_set_up.h"
#include "shared/widgets/snack_bar.h"
#include "support/fake_auth.h"
#include "support/shown_text.h"
#include "support/test_support.h"

namespace md {
namespace {

// Scores fall by 10 per row from 500, so the rows are already in rank order. board(15, 9) marks
// u9, with 410 points at rank 10, as the current user; the default of -1 matches no index, so no
// row is marked.
std::vector<LeaderboardParticipant> board(int count, int userAt = -1) {
    std::vector<LeaderboardParticipant> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({QStringLiteral("u%1").arg(i),
                        QStringLiteral("Player %1").arg(i),
                        {},
                        500 - i * 10,
                        i == userAt});
    return rows;
}

class LeaderboardScreenTest : public ::testing::Test {
protected:
    void SetUp() override { window.resize(900, 900); }
    // The hooks are shared beyond the fixture, and one test stores a lambda there that refers to
    // its own local counter. Resetting them keeps that lambda from reaching the next test.
    void TearDown() override { settingsHooks() = {}; }

    LeaderboardScreen* open() {
        LeaderboardScreenDeps deps;
        deps.fetchLeaderboard = [this]() -> Task<std::vector<LeaderboardParticipant>> {
            // Counted before either throw, so a failed fetch counts as well. When both flags are
            // set, the missing server wins.
            ++fetches;
            if (noServer) throw ServerNotSetUpError();
            if (fail) throw AppError(QStringLiteral("offline"));
            // Returns a copy, so the fixture's rows are still there for a second fetch.
            co_return std::vector<LeaderboardParticipant>(rows);
        };
        deps.currentLeague = [this] { return league; };
        deps.timeRemaining = [] { return QStringLiteral("2d 5h"); };
        // The window is the parent and deletes the screen with itself, unless a test deletes it
        // first. After such a delete this pointer is stale until the next open().
        screen = new LeaderboardScreen(deps, &window);
        screen->resize(window.size());
        window.show();
        settle();
        return screen;
    }
    // Kept apart from open() because ASSERT_TRUE needs a function that returns void. On a timeout
    // it leaves this function alone: the failure is recorded, but the calling test carries on.
    void settle() {
        ASSERT_TRUE(test::waitUntil(
            [&] { return screen->listState() != LeaderboardScreen::ListState::loading; }));
    }

    QWidget window;
    LeaderboardScreen* screen = nullptr;
    std::vector<LeaderboardParticipant> rows = board(15, 9);
    QString league = QStringLiteral("bronze");
    bool fail = false;
    bool noServer = false;
    int fetches = 0;
};

TEST_F(LeaderboardScreenTest, LeagueCardReadsTheServiceLeague) {
    // Given in capitals while the title and shield are expected as "Gold", so the screen may not
    // echo the service's spelling.
    league = QStringLiteral("GOLD");
    open();
    EXPECT_EQ(screen->leagueTitle(), QStringLiteral("Gold League"));
    EXPECT_EQ(screen->shield()->leagueName(), QStringLiteral("Gold"));
    EXPECT_EQ(screen->shield()->color(), QColor::fromRgba(0xFFF3C969));
    EXPECT_EQ(screen->timerText(), QStringLiteral("2d 5h"));
    EXPECT_EQ(fetches, 1);
}

TEST_F(LeaderboardScreenTest, RowsKeepTheOrderAndMarkZones) {
    // The counts straddle the point where demotion starts. With 8 rows, ranks 6 to 8 have no zone;
    // with 9, ranks 7 to 9 are demoted and rank 6 stays neutral; with 15, ranks 13 to 15 are
    // demoted.
    for (int count : {8, 9, 15}) {
        SCOPED_TRACE(count);
        rows = board(count);
        auto* s = open();
        const auto shown = s->rows();
        ASSERT_EQ(shown.size(), count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(shown[i]->participant().uid, QStringLiteral("u%1").arg(i));
            const int rank = i + 1;
            const LeagueZone expected = rank <= 5                        ? LeagueZone::promotion
                                        : count >= 9 && rank > count - 3 ? LeagueZone::demotion
                                                                         : LeagueZone::none;
            EXPECT_EQ(shown[i]->zone(), expected) << "rank " << rank;
        }
        // Without this, the screens of earlier passes would pile up in the same window.
        delete s;
    }
}

TEST_F(LeaderboardScreenTest, AvatarsShowInitialAndGradient) {
    // The first name starts in lower case to show that the initial is raised to a capital, and the
    // empty name must fall back to a question mark.
    rows = {{QStringLiteral("a"), QStringLiteral("blue fox"), {}, 10, false},
            {QStringLiteral("b"), QStringLiteral("ab"), {}, 5, false},
            {QStringLiteral("c"), QString(), {}, 1, false}};
    open();
    const auto shown = screen->rows();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0]->avatar()->initial(), QStringLiteral("B"));
    EXPECT_EQ(shown[1]->avatar()->gradientIndex(), 0);
    EXPECT_EQ(shown[2]->avatar()->initial(), QStringLiteral("?"));
}

TEST_F(LeaderboardScreenTest, NamesShowAsWrittenNeverAsMarkup) {
    // U+202E reverses the direction of the text after it, so "nimda" would read as "admin". The
    // expected text drops that character but keeps the tags as literal letters.
    const QString hostile =
        QStringLiteral("<b>Boss</b><img src=x>") + QChar(0x202E) + QStringLiteral("nimda");
    rows = {{QStringLiteral("a"), hostile, {}, 10, false}};
    open();
    ASSERT_EQ(screen->rows().size(), 1);
    const QString shown = QStringLiteral("<b>Boss</b><img src=x>nimda");
    // Guards against a hollow pass: if no label had a tooltip, the loop would check nothing.
    bool found = false;
    for (const QLabel* l : screen->rows()[0]->findChildren<QLabel*>()) {
        if (l->toolTip().isEmpty()) continue;
        found = true;
        EXPECT_EQ(test::shownToolTip(l), shown);
        // The expected text is cut with the label's own font and width, so the check holds
        // whatever font the machine has.
        EXPECT_EQ(test::shownText(l),
                  l->fontMetrics().elidedText(shown, Qt::ElideRight, l->width()));
    }
    EXPECT_TRUE(found);
}

TEST_F(LeaderboardScreenTest, OwnRowHasYouAndAPencilOnlyForAnAccount) {
    const struct {
        const char* label;
        std::optional<AuthUser> user;
        bool pencil;
    } cases[] = {{"nobody", std::nullopt, false},
                 {"guest", AuthUser{QStringLiteral("anon"), true}, false},
                 {"account", test::signedInUser(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::installFakeAuth(c.user);
        auto* s = open();
        const auto shown = s->rows();
        for (auto* row : shown) {
            EXPECT_EQ(row->youBadge() != nullptr, row->participant().isCurrentUser);
            if (!row->participant().isCurrentUser) EXPECT_EQ(row->pencil(), nullptr);
        }
        // Index 9 is the row that the fixture's default board marks as the current user.
        EXPECT_EQ(shown[9]->youBadge()->text(), QStringLiteral("YOU"));
        EXPECT_EQ(shown[9]->pencil() != nullptr, c.pencil);
        // Opening the editor directly must obey the same condition as the pencil, giving null for
        // nobody and for a guest.
        EXPECT_EQ(s->editName() != nullptr, c.pencil);
        delete s;
    }
}

TEST_F(LeaderboardScreenTest, FailedFetchOffersTryAgain) {
    fail = true;
    open();
    EXPECT_EQ(screen->listState(), LeaderboardScreen::ListState::failed);
    ASSERT_TRUE(screen->tryAgainButton());
    EXPECT_EQ(screen->tryAgainButton()->text(), QStringLiteral("Try Again"));
    const auto texts = screen->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](QLabel* l) {
        return l->text() == QStringLiteral("Failed to load leaderboard.");
    }));
    // Cleared before the click, because the retry reads the flag when its fetch runs.
    fail = false;
    screen->tryAgainButton()->click();
    settle();
    EXPECT_EQ(screen->listState(), LeaderboardScreen::ListState::list);
    EXPECT_EQ(fetches, 2);
}

TEST_F(LeaderboardScreenTest, WithoutAServerTheBoardNamesTheRemedyAndOffersNoRetry) {
    noServer = true;
    open();
    EXPECT_EQ(screen->listState(), LeaderboardScreen::ListState::failed);
    // Ends in the same failed state as an ordinary error, so the absent button is what tells the
    // two apart.
    EXPECT_FALSE(screen->tryAgainButton());
    auto* message = screen->findChild<QLabel*>(QStringLiteral("LeaderboardFailure"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), serverNotSetUpMessage());
}

TEST_F(LeaderboardScreenTest, EmptyBoardInvitesToPractise) {
    rows.clear();
    open();
    EXPECT_EQ(screen->listState(), LeaderboardScreen::ListState::empty);
    const auto texts = screen->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](QLabel* l) {
        return l->text() == QStringLiteral("No players found yet. Go practice!");
    }));
}

TEST_F(LeaderboardScreenTest, PullingPastTheTopOrTheRefreshActionFetchesAgain) {
    open();
    QWidget* viewport = screen->listArea()->viewport();
    // The delta is in eighths of a degree: 120 is one notch up, -120 one notch down. sendEvent
    // delivers before it returns, so the count can be checked straight after.
    auto wheel = [&](int dy) {
        QWheelEvent e(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &e);
    };
    wheel(120);
    EXPECT_EQ(fetches, 1);  // not far enough
    wheel(-120);
    // Puts the list back at the top, so that the next upward notch is a pull and not ordinary
    // scrolling.
    screen->listArea()->verticalScrollBar()->setValue(0);
    wheel(120);
    EXPECT_EQ(fetches, 1);  // scrolling down starts over
    // The second upward notch in a row, 240 in total, is what triggers the fetch.
    wheel(120);
    EXPECT_EQ(fetches, 2);
    settle();
    screen->refreshButton()->click();
    settle();
    EXPECT_EQ(fetches, 3);
}

TEST_F(LeaderboardScreenTest, NameEditorChecksTrimsSavesSyncsAndRefreshes) {
    auto backend = test::installFakeAuth(test::signedInUser());
    int synced = 0;
    settingsHooks().syncXp = [&]() -> Task<> {
        ++synced;
        co_return;
    };
    open();
    // QPointer turns null if the dialog is deleted on closing, which lets the later check accept
    // either a deleted or a hidden dialog.
    QPointer<DisplayNameDialog> dialog = screen->editName();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("Ada"));

    // One character over the limit: the save must stop before it reaches the account or the sync.
    dialog->field()->setText(QString(31, QLatin1Char('x')));
    test::run(dialog->save());
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Name must be 30 characters or less"));
    EXPECT_EQ(backend->user->displayName, QStringLiteral("Ada"));
    EXPECT_EQ(synced, 0);

    const QString thirty(30, QLatin1Char('y'));
    // The raw text is 33 characters long, so it passes only if the spaces are trimmed before the
    // length is checked.
    dialog->field()->setText(QStringLiteral("  ") + thirty + QStringLiteral(" "));
    test::run(dialog->save());
    EXPECT_EQ(backend->user->displayName, thirty);
    EXPECT_EQ(synced, 1);
    EXPECT_TRUE(!dialog || dialog->isHidden());
    EXPECT_EQ(fetches, 2);  // the board was fetched again
    SnackBar* bar = SnackBar::current(screen->window());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text(), QStringLiteral("Display name updated successfully!"));
    EXPECT_EQ(bar->kind(), SnackKind::success);
}

TEST_F(LeaderboardScreenTest, FailedNameChangeShowsTheErrorAndKeepsTheDialog) {
    auto backend = test::installFakeAuth(test::signedInUser());
    // This text must come back as the tail of the failure message in the snack bar.
    backend->failDisplayName = QStringLiteral("offline");
    open();
    QPointer<DisplayNameDialog> dialog = screen->editName();
    dialog->field()->setText(QStringLiteral("Grace"));
    test::run(dialog->save());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    SnackBar* bar = SnackBar::current(screen->window());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text(), QStringLiteral("Failed to update name: offline"));
    EXPECT_EQ(bar->kind(), SnackKind::failure);
    // Just the fetch from open(): a failed rename must not reload the board.
    EXPECT_EQ(fetches, 1);
}

}  // namespace
}  // namespace md
