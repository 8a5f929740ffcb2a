/*
 * Runs the commitment dialog against two fake servers and checks which terms it sends, where they
 * go and how its overlay ends. The usual path is to open a dialog, choose a preset or step the
 * custom values, then lock the goal, which posts the terms. Success closes the overlay with true,
 * a failure keeps it open with a message, and cancelling ends it with a value that reads as false.
 * The stepping, preset and error text helpers are also called directly, without a dialog.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>

#include "features/academy/data/commitment_terms.h"
#include "features/academy/widgets/commitment_setup_dialog.h"
#include "features/academy/widgets/modal_overlay.h"
#include "network/dio_network_client.h"
#include "network/fake_backend_fixture.h"
#include "network/fake_credentials_fixture.h"
#include "support/test_support.h"

namespace md {
namespace {

const QString kPath = QStringLiteral("/api/v1/user/commitment");

class CommitmentDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(900, 900);
        window.show();
    }
    // The addresses are functions that capture the fixture, so a client must not send anything
    // once the fixture is gone. Separate main and machine learning servers let a test see which
    // one was called.
    std::shared_ptr<RestClient> client() {
        NetworkClientDeps deps;
        deps.addresses = {[this] { return mainApi.baseUrl(); }, [this] { return mlApi.baseUrl(); }};
        deps.clientIds = std::make_shared<test::FixedClientId>(QStringLiteral("client-1"));
        deps.idTokens = std::make_shared<test::FakeIdTokens>();
        return std::make_shared<DioNetworkClient>(deps);
    }
    // The tests never delete the dialog themselves. Where its overlay may vanish after closing,
    // they watch it through a QPointer.
    CommitmentSetupDialog* open() { return new CommitmentSetupDialog(&window, client()); }
    // Locks the goal and waits for the request's answer.
    QJsonObject lock(CommitmentSetupDialog* dialog) {
        // Requests pile up over a test, so the wait is for one more than before, not for a fixed
        // count. It ends once the request is recorded; the dialog may still be submitting then,
        // and a test that needs the outcome must wait for that as well.
        const int before = mlApi.count(kPath);
        dialog->lockButton()->click();
        EXPECT_TRUE(test::waitUntil([&] { return mlApi.count(kPath) > before; }));
        return mlApi.requestsTo(kPath).last().jsonBody();
    }

    QWidget window;
    test::FakeBackend mainApi;
    test::FakeBackend mlApi;
};

QJsonObject terms(int days, int goal, int coins) {
    return {{"durationDays", days}, {"targetGoalChunks", goal}, {"stakedCoins", coins}};
}

TEST_F(CommitmentDialogTest, SendsTheChosenTermsToTheMachineLearningApi) {
    mlApi.on("POST", kPath, test::FakeReply::json(QJsonObject{{"ok", true}}));
    {
        auto* dialog = open();
        bool result = false;
        bool done = false;
        auto* overlay = dialog->overlay();
        // Connected before the goal is locked, so that the signal cannot be missed.
        QObject::connect(overlay, &ModalOverlay::finished, [&](const QVariant& v) {
            result = v.toBool();
            done = true;
        });
        // Nothing was chosen, so these are the terms a new dialog starts with: 7 days, 3 units a
        // day and 50 coins. The untouched custom preset below sends the same.
        EXPECT_EQ(lock(dialog), terms(7, 3, 50));
        EXPECT_TRUE(test::waitUntil([&] { return done; }));
        EXPECT_TRUE(result);
        EXPECT_TRUE(mainApi.requests().isEmpty());
    }
    const struct {
        const char* preset;
        QJsonObject body;
    } presets[] = {
        {"casual", terms(7, 1, 10)},
        {"serious", terms(7, 5, 100)},
        {"custom", terms(7, 3, 50)},
    };
    for (const auto& c : presets) {
        SCOPED_TRACE(c.preset);
        auto* dialog = open();
        dialog->selectPreset(QString::fromLatin1(c.preset));
        EXPECT_EQ(lock(dialog), c.body);
    }
}

TEST_F(CommitmentDialogTest, CustomStepsStayWithinTheirBounds) {
    auto* dialog = open();
    EXPECT_FALSE(dialog->customBox()->isVisibleTo(dialog));
    // The custom card shows a question mark until it is selected; only then does its stake appear.
    EXPECT_EQ(dialog->coinsOn(QStringLiteral("custom")), QStringLiteral("?"));
    EXPECT_EQ(dialog->coinsOn(QStringLiteral("regular")), QStringLiteral("50"));
    dialog->selectPreset(QStringLiteral("custom"));
    EXPECT_TRUE(dialog->customBox()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->coinsOn(QStringLiteral("custom")), QStringLiteral("50"));

    // A step is 10 coins, so four clicks go from 50 to the lower bound of 10, where the button
    // turns itself off.
    for (int i = 0; i < 4; ++i) dialog->minusButton(QStringLiteral("stake"))->click();
    EXPECT_EQ(dialog->custom().stake, 10);
    EXPECT_FALSE(dialog->minusButton(QStringLiteral("stake"))->isEnabled());
    EXPECT_EQ(dialog->stepperValue(QStringLiteral("stake")), QStringLiteral("10 coins"));
    for (int i = 0; i < 44; ++i) dialog->plusButton(QStringLiteral("stake"))->click();
    EXPECT_EQ(dialog->custom().stake, 450);
    // Five clicks take 450 to the upper bound of 500; the other five must change nothing.
    for (int i = 0; i < 10; ++i) dialog->plusButton(QStringLiteral("stake"))->click();
    EXPECT_EQ(dialog->custom().stake, 500);
    EXPECT_FALSE(dialog->plusButton(QStringLiteral("stake"))->isEnabled());
    EXPECT_EQ(dialog->coinsOn(QStringLiteral("custom")), QStringLiteral("500"));

    dialog->minusButton(QStringLiteral("duration"))->click();
    dialog->plusButton(QStringLiteral("goal"))->click();
    EXPECT_EQ(dialog->stepperValue(QStringLiteral("duration")), QStringLiteral("6 days"));
    EXPECT_EQ(dialog->stepperValue(QStringLiteral("goal")), QStringLiteral("4 units"));

    // Other presets keep the custom values for later.
    dialog->selectPreset(QStringLiteral("serious"));
    EXPECT_EQ(dialog->coinsOn(QStringLiteral("custom")), QStringLiteral("?"));
    dialog->selectPreset(QStringLiteral("custom"));
    // The order is duration, goal, stake: one step down from 7 days, one up from 3 units, and the
    // stake left at its bound.
    EXPECT_EQ(dialog->custom(), (commitment::Custom{6, 4, 500}));

    // A step at a bound returns the same value, while 490 + 10 lands exactly on 500 and is
    // allowed.
    const struct {
        int value;
        commitment::Bounds bounds;
        int direction;
        int expected;
    } steps[] = {
        {1, commitment::kDuration, -1, 1},   {30, commitment::kDuration, 1, 30},
        {20, commitment::kDailyGoal, 1, 20}, {1, commitment::kDailyGoal, -1, 1},
        {490, commitment::kStake, 1, 500},   {500, commitment::kStake, 1, 500},
    };
    for (const auto& s : steps)
        EXPECT_EQ(commitment::stepped(s.value, s.bounds, s.direction), s.expected);
    // An unknown preset falls back to the starting terms. Terms lists coins, goal and days, the
    // reverse of the terms() helper above.
    EXPECT_EQ(commitment::termsFor(QStringLiteral("unknown"), {}), (commitment::Terms{50, 3, 7}));
}

TEST_F(CommitmentDialogTest, AFailureStaysInTheDialogAndCanBeRetried) {
    mlApi.onSequence("POST", kPath,
                     {test::FakeReply::json(QJsonObject{{"message", "Exception: boom "}}, 400),
                      test::FakeReply::json(QJsonObject{{"ok", true}})});
    auto* dialog = open();
    // The overlay may be deleted once it closes, so the final wait accepts a null pointer as well
    // as a closed overlay.
    QPointer<ModalOverlay> overlay = dialog->overlay();
    lock(dialog);
    // lock() returns when the request is seen, so the error text can be read only after submitting
    // has ended.
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->isSubmitting(); }));
    EXPECT_EQ(dialog->errorMessage(), QStringLiteral("boom"));
    EXPECT_FALSE(overlay->isClosed());
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    lock(dialog);
    EXPECT_TRUE(test::waitUntil([&] { return overlay.isNull() || overlay->isClosed(); }));

    // Every "Exception:" is removed, not just a leading one, and the ends are trimmed: "Exception:
    // a Exception:b " becomes " a b " and then "a b".
    EXPECT_EQ(commitment::failureText(QStringLiteral("Exception: a Exception:b ")),
              QStringLiteral("a b"));
}

TEST_F(CommitmentDialogTest, ButtonsWaitForTheRequestAndCancelGivesNoValue) {
    mlApi.on("POST", kPath, [](const test::RecordedRequest&) {
        test::FakeReply r = test::FakeReply::json(QJsonObject{{"ok", true}});
        // The delay keeps the request open long enough to check the disabled buttons and the blank
        // label of the lock button.
        r.delayMs = 400;
        return r;
    });
    auto* dialog = open();
    dialog->lockButton()->click();
    EXPECT_TRUE(dialog->isSubmitting());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    EXPECT_FALSE(dialog->lockButton()->isEnabled());
    EXPECT_TRUE(dialog->lockButton()->text().isEmpty());
    QPointer<ModalOverlay> overlay = dialog->overlay();
    EXPECT_TRUE(test::waitUntil([&] { return overlay.isNull() || overlay->isClosed(); }));

    auto* second = open();
    std::optional<bool> result;
    // The coroutine captures nothing and takes what it needs as parameters. It writes through the
    // reference after it resumes, so the optional must outlive it.
    auto waiting = [](CommitmentSetupDialog* d, std::optional<bool>& out) -> Task<> {
        auto r = d->overlay()->result();
        const QVariant v = co_await std::move(r);
        out = v.toBool();
    };
    auto task = waiting(second, result);
    // A tap outside the card does not close it.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(second->overlay(), &press);
    EXPECT_FALSE(second->overlay()->isClosed());
    second->cancelButton()->click();
    EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    // The one request belongs to the first dialog; cancelling the second must not post anything.
    EXPECT_EQ(mlApi.count(kPath), 1);
}

}  // namespace
}  // namespace md
