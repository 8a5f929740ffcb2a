/*
 * Runs the academy screen against fake servers and follows a lesson from its download through
 * unpacking, caching and setting the current score to the push of the training page. Other tests
 * cover the commitment dialog and the way a finished practice opens the next node on the screen.
 * Much of the state sits in process-wide singletons (the Hive store, the score notifier, the
 * router), so the tests clear their keys, compare with a value read beforehand, or undo their
 * registrations at the end.
 */
#include <QLabel>

#include "academy_screen_fixture.h"
#include "features/academy/providers/academy_providers.h"
#include "features/academy/widgets/academy_node_item.h"
#include "features/academy/widgets/commitment_setup_dialog.h"
#include "features/academy/widgets/modal_overlay.h"
#include "features/onboarding/data/onboarding_hand_over.h"
#include "routing/app_router.h"
#include "routing/page_screens.h"
#include "shared/widgets/snack_bar.h"
#include "support/mxl_fixture.h"

namespace md {
namespace {

using test::AcademyScreenTest;
using test::kDownloadPath;

// Written by onboarding and by the academy's dialog alike. While it is absent, an account is
// offered the commitment.
const QString kSeen = QStringLiteral("seen_commitment_setup");
const QByteArray kScore = "<?xml version=\"1.0\"?><score-partwise version=\"4.0\"/>";

// Sets only the id and the download path. The node goes straight to startLesson(), so its path may
// differ from the one in the served course.
AcademyNode lessonAt(const QString& id, const QString& gcsPath) {
    AcademyNode node;
    node.id = id;
    node.gcsPath = gcsPath;
    return node;
}

// Returns a copy, so the score can be compared with one saved before the action.
std::optional<OmrResult> currentScore() {
    return OmrNotifier::instance().state().result;
}

TEST_F(AcademyScreenTest, ALessonIsFetchedWithoutRestHeadersCachedAndPractised) {
    serveCourse(test::academyCourseJson(8));
    open();
    // The first lesson arrives as a zip archive, yet the cache and the current score must hold the
    // XML inside it. The second lesson below is served as plain XML.
    serveLesson(test::FakeReply::raw(test::makeZip({{"lesson.xml", kScore}}), 200,
                                     "application/octet-stream"));
    test::LogCapture log;
    test::run(screen->startLesson(lessonAt(QStringLiteral("3-2"), QStringLiteral("a b/c.mxl"))));
    const test::RecordedRequest request = mainApi.requestsTo(kDownloadPath).last();
    // The slash is encoded too: "a b/c.mxl" travels as one query value, a%20b%2Fc.mxl.
    EXPECT_EQ(request.query, QStringLiteral("path=a%20b%2Fc.mxl"));
    // The fixture's REST client is given a client id and tokens, but lessons are fetched by
    // ScoreLoader, so neither header may appear on this request.
    EXPECT_FALSE(request.header("X-Client-ID"));
    EXPECT_FALSE(request.header("Authorization"));
    EXPECT_TRUE(log.contains(QStringLiteral("[Academy] Fetching MusicXML from: ") +
                             mainApi.baseUrl() +
                             QStringLiteral("/api/v1/scores/download?path=a%20b%2Fc.mxl")));
    // One string serves as cache key and as score id: "academy:" followed by the node id, here
    // "academy:3-2".
    EXPECT_EQ(HiveService::instance().getCachedCatalogScore(QStringLiteral("academy:3-2")),
              QString::fromUtf8(kScore));
    ASSERT_TRUE(currentScore());
    EXPECT_EQ(currentScore()->id, QStringLiteral("academy:3-2"));
    // The provider reads cache even though the score has just been downloaded.
    EXPECT_EQ(currentScore()->provider, OmrProvider::cache);
    EXPECT_EQ(currentScore()->musicXml, QString::fromUtf8(kScore));
    EXPECT_EQ(trainingPushes, 1);
    EXPECT_FALSE(screen->isLessonLoading());

    // Staging and dev bases end in "/": still one "/" before the path.
    baseSuffix = QStringLiteral("/");
    // The screen is still open from above. Its base address comes from a callback that reads
    // baseSuffix when called, so the new value applies without making the screen anew.
    serveLesson(test::FakeReply::raw(kScore, 200, "application/xml"));
    test::run(screen->startLesson(lessonAt(QStringLiteral("3-3"), QStringLiteral("x.musicxml"))));
    EXPECT_EQ(mainApi.requests().last().path, kDownloadPath);
    EXPECT_EQ(trainingPushes, 2);
}

TEST_F(AcademyScreenTest, AFailedDownloadChangesNothing) {
    serveCourse(test::academyCourseJson(8));
    open();
    OmrResult before;
    before.musicXml = QStringLiteral("<before/>");
    before.id = QStringLiteral("score-1");
    OmrNotifier::instance().setResult(before);
    // Read beforehand instead of assumed empty, since the store may hold an entry for this key
    // already. Only a change counts as an error.
    const auto cachedBefore =
        HiveService::instance().getCachedCatalogScore(QStringLiteral("academy:7-1"));
    serveLesson(test::FakeReply::empty(404));
    test::LogCapture log;
    // The task runs to its first wait as soon as it is called, so the loading flag and layer can
    // be checked before run() finishes it.
    auto start = screen->startLesson(lessonAt(QStringLiteral("7-1"), QStringLiteral("gone.mxl")));
    EXPECT_TRUE(screen->isLessonLoading());
    EXPECT_TRUE(screen->loadingLayer()->isVisible());
    test::run(std::move(start));
    EXPECT_TRUE(log.contains(QStringLiteral("[Academy] Failed to load lesson score: ")));
    const SnackBar* bar = SnackBar::current(&window);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text(),
              QStringLiteral("Could not download lesson. Check your internet connection."));
    EXPECT_EQ(bar->kind(), SnackKind::failure);
    // The score that was current before the attempt must survive a failed download, so that a
    // practice in progress keeps its piece.
    EXPECT_EQ(currentScore(), before);
    EXPECT_EQ(HiveService::instance().getCachedCatalogScore(QStringLiteral("academy:7-1")),
              cachedBefore);
    EXPECT_EQ(trainingPushes, 0);
    EXPECT_FALSE(screen->isLessonLoading());
    EXPECT_FALSE(screen->loadingLayer()->isVisible());
}

TEST_F(AcademyScreenTest, ClosingDuringTheDownloadStillCachesButOpensNothing) {
    serveCourse(test::academyCourseJson(8));
    open();
    OmrResult before;
    before.musicXml = QStringLiteral("<before/>");
    OmrNotifier::instance().setResult(before);
    test::FakeReply slow = test::FakeReply::raw(kScore, 200, "application/xml");
    // The delay keeps the download in flight while the screen is deleted below.
    slow.delayMs = 300;
    serveLesson(slow);
    auto start =
        screen->startLesson(lessonAt(QStringLiteral("6-3"), QStringLiteral("slow.musicxml")));
    // From here the task outlives its screen. It may still write to the cache, but must not set
    // the score or push a page. The fixture's pointer turns null, so TearDown() deletes nothing
    // twice.
    delete screen.data();
    test::run(std::move(start));
    EXPECT_EQ(HiveService::instance().getCachedCatalogScore(QStringLiteral("academy:6-3")),
              QString::fromUtf8(kScore));
    EXPECT_EQ(currentScore(), before);
    EXPECT_EQ(trainingPushes, 0);
}

// Onboarding's commitment and the academy's offer share one preference: a
// commitment made there, whatever its stake, is not offered again here; one
// the server did not take still is.
TEST_F(AcademyScreenTest, ACommitmentMadeDuringOnboardingIsNotOfferedAgain) {
    serveCourse(test::academyCourseJson(8));
    auth->user = test::signedInUser();
    // A closed dialog can still be a child of the window for a while, so only those whose overlay
    // is open are counted.
    const auto dialogShown = [this] {
        for (auto* d : window.findChildren<CommitmentSetupDialog*>())
            if (!d->overlay()->isClosed()) return true;
        return false;
    };
    // The first two rows differ in the stake and the last two in the server's answer alone. A
    // stake of 0 counts as a commitment too, and only the refused request leaves the offer
    // standing.
    const struct {
        int stake;
        bool taken;
    } cases[] = {{0, true}, {30, true}, {30, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stake);
        SCOPED_TRACE(c.taken);
        // Commitments go to the second backend. Its answer is set again for each round, as the
        // last round needs a 500.
        mlApi.on("POST", QStringLiteral("/api/v1/user/commitment"),
                 c.taken ? test::FakeReply::json(QJsonObject{})
                         : test::FakeReply::json(QJsonObject{}, 500));
        // Without this the value stored by the round before would decide the check of this one.
        test::run(HiveService::instance().deletePref(kSeen));
        // Only the preference, the user and the client are connected to the fixture. The remaining
        // callbacks are stubs that do nothing or return an empty or false value.
        OnboardingHandOverDeps onboarding;
        onboarding.setPref = [](QString key, QVariant value) {
            return HiveService::instance().setPref(std::move(key), std::move(value));
        };
        onboarding.currentUser = [] { return AuthService::instance().currentUser(); };
        onboarding.makeClient = [this]() -> std::unique_ptr<RestClient> {
            return std::make_unique<DioNetworkClient>(clientDeps());
        };
        onboarding.allScans = [] { return QList<QVariantMap>{}; };
        onboarding.reportCompleted = [](int) {};
        onboarding.setCurrentScore = [](OmrResult) {};
        onboarding.isMounted = [] { return false; };
        onboarding.showPrompt = []() -> Task<> { co_return; };
        onboarding.replaceWithLibrary = [] {};
        onboarding.pushOnRoot = [](QString) {};
        OnboardingChoices choices;
        choices.instruments = {QStringLiteral("piano")};
        choices.stakedCoins = c.stake;
        test::run(finishOnboarding(choices, onboarding));
        // After a refusal the key is absent, and an invalid QVariant reads as false, which matches
        // taken.
        EXPECT_EQ(HiveService::instance().getPrefValue(kSeen).toBool(), c.taken);

        // In the first round the pointer is null and the delete does nothing. Later it removes the
        // screen of the round before, which has to go before open() replaces the objects it points
        // to.
        delete screen.data();
        // The offer of the round before is answered first.
        for (auto* d : window.findChildren<CommitmentSetupDialog*>())
            if (!d->overlay()->isClosed()) d->cancelButton()->click();
        settle();
        open();
        // That no dialog appears can only be shown by waiting a fixed time. The wait is longer
        // than the default 50 ms to catch a late one.
        settle(300);
        EXPECT_EQ(dialogShown(), !c.taken);
    }
}

TEST_F(AcademyScreenTest, TheCommitmentIsOfferedToAccountsUntilLocked) {
    serveCourse(test::academyCourseJson(8));
    test::run(HiveService::instance().deletePref(kSeen));
    const auto openDialog = [this]() -> CommitmentSetupDialog* {
        for (auto* d : window.findChildren<CommitmentSetupDialog*>())
            if (!d->overlay()->isClosed()) return d;
        return nullptr;
    };
    const auto dialogShown = [&] { return openDialog() != nullptr; };

    // Both a missing user and an anonymous one count as guests, and neither may see the offer.
    for (std::optional<AuthUser> user :
         {std::optional<AuthUser>{},
          std::optional<AuthUser>{AuthUser{QStringLiteral("anon"), true, {}, {}}}}) {
        auth->user = user;
        delete screen.data();
        open();
        EXPECT_TRUE(AuthService::instance().isGuest());
        EXPECT_FALSE(dialogShown());
    }

    auth->user = test::signedInUser();
    // The screen is made anew because the user has changed since the last open().
    delete screen.data();
    open();
    ASSERT_TRUE(test::waitUntil(dialogShown));
    auto* dialog = openDialog();
    EXPECT_FALSE(dialog->overlay()->options().dismissible);
    dialog->cancelButton()->click();
    settle();
    // Cancelling stores nothing, not even false. That is why the next screen offers the commitment
    // again.
    EXPECT_FALSE(HiveService::instance().getPrefValue(kSeen).isValid());
    // Either no snack bar or one of another kind will do; only a success message would be wrong
    // after a cancel.
    EXPECT_TRUE(SnackBar::current(&window) == nullptr ||
                SnackBar::current(&window)->kind() != SnackKind::success);

    // Offered again when the screen is made anew.
    delete screen.data();
    settle();
    open();
    ASSERT_TRUE(test::waitUntil(dialogShown));
    // The server's answer has to be in place before the lock button is clicked, since the click
    // sends the request.
    mlApi.on("POST", QStringLiteral("/api/v1/user/commitment"),
             test::FakeReply::json(QJsonObject{}));
    dialog = openDialog();
    dialog->lockButton()->click();
    // The click returns before the request is answered, so the test waits for the stored key and
    // then for the snack bar.
    ASSERT_TRUE(
        test::waitUntil([&] { return HiveService::instance().getPrefValue(kSeen).isValid(); }));
    EXPECT_EQ(HiveService::instance().getPrefValue(kSeen), QVariant(true));
    ASSERT_TRUE(test::waitUntil([&] { return SnackBar::current(&window) != nullptr; }));
    EXPECT_EQ(SnackBar::current(&window)->text(),
              QStringLiteral("🔥 Commitment locked! Go practice to protect your stake."));
    EXPECT_EQ(SnackBar::current(&window)->kind(), SnackKind::success);

    delete screen.data();
    settle();
    open();
    settle(100);
    EXPECT_FALSE(dialogShown());
    // The store is shared by the tests of this process, so the key is removed again.
    test::run(HiveService::instance().deletePref(kSeen));
}

// The practice session's completion records the lesson through the
// academy's links; the screen then shows the next lesson open.
TEST_F(AcademyScreenTest, ACompletedPracticeSessionOpensTheNextLesson) {
    serveCourse(test::academyCourseJson(8));
    // Has to precede open(), which builds the progress from these preferences. With "3-2" unlocked
    // and "3-3" left out, the lock checked below is there to be opened.
    prefs->unlock({"1-1", "3-2"});
    open();
    // The deleters do nothing because the fixture's unique pointers own both objects. The links
    // must not be used once the fixture is gone, so the regular providers are installed again at
    // the end.
    std::shared_ptr<AcademyCurriculumNotifier> curriculumLink(curriculum.get(), [](auto*) {});
    std::shared_ptr<AcademyProgress> progressLink(progress.get(), [](auto*) {});
    installAcademyLinks(curriculumLink, progressLink);
    // Takes the place of the practice page: a label that records the lesson as completed with 2
    // stars as soon as it is built, using only the current score and the academy's links.
    PageScreenRegistry::instance().registerScreen(
        PageRoutes::training, [](const GeneratedRoute&, QWidget* parent) {
            auto* page = new QLabel(QStringLiteral("practice"), parent);
            const auto score = OmrNotifier::instance().state().result;
            const auto loaded = academyCurriculumProvider().currentValue();
            if (score && score->id && score->id->startsWith(QStringLiteral("academy:")) && loaded) {
                // Drops the 8 characters of "academy:", so "academy:3-2" is saved as node "3-2".
                fireAndForget(academyProgressNotifier().saveProgress(score->id->mid(8), *loaded, 2),
                              "Practice");
            }
            return page;
        });
    std::unique_ptr<QWidget> nav(
        AppRouter::instance().createNavigator(nullptr, QStringLiteral("/onboarding")));
    // The fixture merely counts pushes. Here the hook also sends the push through the real router,
    // which builds the page registered above.
    onPushTraining = [] {
        fireAndForget(
            []() -> Task<> {
                auto push = AppRouter::instance().pushNamed(QStringLiteral("/training"));
                co_await std::move(push);
            }(),
            "Test");
    };
    serveLesson(test::FakeReply::raw(kScore, 200, "application/xml"));
    ASSERT_TRUE(screen->nodeItem(QStringLiteral("3-3"))->showsLock());
    test::run(screen->startLesson(lessonAt(QStringLiteral("3-2"), QStringLiteral("l.musicxml"))));
    // The save is started by the page and not awaited by startLesson(), so the unlock can arrive
    // after run() returns.
    ASSERT_TRUE(test::waitUntil(
        [&] { return progress->state().unlocked.contains(QStringLiteral("3-3")); }));
    EXPECT_EQ(AppRouter::instance().currentRoute(), QStringLiteral("/training"));
    EXPECT_EQ(
        prefs->read(academyNodeKey(QStringLiteral("3-2"))).toMap().value(QStringLiteral("stars")),
        2);
    // Looked up again instead of kept from above, so the check holds even if the path rebuilt its
    // items after the unlock.
    ASSERT_TRUE(screen->nodeItem(QStringLiteral("3-3")));
    EXPECT_FALSE(screen->nodeItem(QStringLiteral("3-3"))->showsLock());
    // Registrations outlive the test, so the page and the links are put back for the tests that
    // follow.
    PageScreenRegistry::instance().unregisterScreen(PageRoutes::training);
    installAcademyProviders();
}

}  // namespace
}  // namespace md
