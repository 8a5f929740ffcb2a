// Pictures of the academy in both layouts with its callouts, a locked
// section, the test-out offer, the commitment dialog, the failed view and the
// graduation card.
#include <QDir>

#include "core/theme/app_fonts.h"
#include "features/academy/academy_screen_fixture.h"
#include "features/academy/widgets/academy_node_item.h"
#include "features/academy/widgets/academy_path_view.h"
#include "features/academy/widgets/commitment_setup_dialog.h"
#include "features/academy/widgets/modal_overlay.h"
#include "shots.h"

namespace md {
namespace {

// The academy fixture with real fonts and fixed statistics, so the pictures show the same figures
// on every run.
class AcademyScreenshots : public test::AcademyScreenTest {
protected:
    void SetUp() override {
        AppFonts::load();
        AcademyScreenTest::SetUp();
        stats.streak = {5, 1, std::nullopt};
        stats.chunksToday = 3;
        stats.totalXp = 340;
    }
    // Lets the window settle before it is grabbed. A failed save ends only this helper, and the
    // test goes on to its next picture.
    void save(const QString& name) {
        settle(500);
        ASSERT_TRUE(window.grab().save(shots::path(name + QStringLiteral(".png"))));
    }
};

TEST_F(AcademyScreenshots, Layouts) {
    // The progress is set before the screen opens, so the first picture already shows two
    // completed lessons and an unlocked second section.
    prefs->unlock({"1-1", "1-2", "1-3", "2-1"});
    prefs->complete(QStringLiteral("1-1"), 3);
    prefs->complete(QStringLiteral("1-2"), 2);
    serveCourse(test::academyCourseJson(24));
    open(600, 900);
    save(QStringLiteral("academy_narrow_preview"));
    screen->nodeItem(QStringLiteral("1-2"))->tapButton();
    save(QStringLiteral("academy_narrow_full_callout"));
    // The narrow screen is deleted before open() builds the wide one in the same window.
    delete screen.data();
    open(1280, 900);
    save(QStringLiteral("academy_wide_preview"));
    screen->scrollToNode(QStringLiteral("2-4"));
    settle(800);
    save(QStringLiteral("academy_wide_locked_section"));
    screen->promptTestOut(2);
    save(QStringLiteral("academy_test_out"));
}

TEST_F(AcademyScreenshots, CommitmentFailureAndGraduation) {
    serveCourse(test::academyCourseJson(24));
    auth->user = test::signedInUser();
    // The dialog is meant for a signed-in user who has not seen it, so the stored mark is removed
    // before the screen opens.
    test::run(HiveService::instance().deletePref(QStringLiteral("seen_commitment_setup")));
    open(1100, 900);
    ASSERT_TRUE(
        test::waitUntil([&] { return window.findChild<CommitmentSetupDialog*>() != nullptr; }));
    save(QStringLiteral("academy_commitment"));
    auto* dialog = window.findChild<CommitmentSetupDialog*>();
    dialog->selectPreset(QStringLiteral("custom"));
    // The refusal has to be in place before the click that sends the request. The picture then
    // waits until the dialog has an error message to show.
    mlApi.on("POST", QStringLiteral("/api/v1/user/commitment"),
             test::FakeReply::json(QJsonObject{{"message", "Exception: Not enough coins"}}, 400));
    dialog->lockButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->errorMessage().isEmpty(); }));
    save(QStringLiteral("academy_commitment_custom_error"));
    dialog->cancelButton()->click();
    auth->user.reset();

    // The failing reply is set first, because invalidate() makes the screen load the course again
    // and should meet the error.
    mainApi.on("GET", test::kCurriculumPath, test::FakeReply::empty(500));
    curriculum->invalidate();
    ASSERT_TRUE(test::waitUntil(
        [&] { return screen->contentKind() == AcademyScreen::ContentKind::failed; }));
    save(QStringLiteral("academy_failed"));

    // Completes sections 17 to 24 with four lessons each, from "17-1" to "24-4": 32 lessons.
    for (int s = 17; s <= 24; ++s)
        for (int n = 1; n <= 4; ++n) prefs->complete(QStringLiteral("%1-%2").arg(s).arg(n), 3);
    prefs->unlock({"1-1", "9-1", "17-1"});
    delete screen.data();
    // Replaces the 500 reply from above, so that the new screen can load its course.
    serveCourse(test::academyCourseJson(24));
    open(1100, 900);
    screen->showPart(3);
    // The graduation card is at the end of the path, hence the scroll to the bottom and the longer
    // wait.
    screen->path()->animateTo(screen->path()->scrollMaximum());
    settle(900);
    save(QStringLiteral("academy_graduation"));
}

}  // namespace
}  // namespace md
