/*
 * Drives the Academy screen inside a real window against a fake backend and reads back what the
 * user would see, hear and feel. A test usually sets stored progress and a course reply first,
 * opens the screen, then taps node items, arrows, pills or buttons. Results come from the screen's
 * own state, from overlays and snack bars found on the window, and from the click, haptic and
 * sound records the fixture shares. A changed progress store is followed by deleting the screen
 * and opening a new one. The last test checks the shake curve alone.
 */
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>

#include "academy_screen_fixture.h"
#include "core/theme/app_colors.h"
#include "features/academy/widgets/academy_callouts.h"
#include "features/academy/widgets/academy_cards.h"
#include "features/academy/widgets/academy_node_item.h"
#include "features/academy/widgets/academy_pager.h"
#include "features/academy/widgets/academy_path_view.h"
#include "features/academy/widgets/modal_overlay.h"
#include "features/training/widgets/desktop_sidebar.h"
#include "features/training/widgets/header_stat.h"
#include "network/server_not_set_up.h"
#include "shared/widgets/snack_bar.h"

namespace md {
namespace {

using test::AcademyScreenTest;

// Gives an empty string when no bar is showing, so callers can test for "no message" without
// handling a null bar.
QString snackText(QWidget* window) {
    const SnackBar* bar = SnackBar::current(window);
    return bar ? bar->text() : QString();
}

// Skips closed overlays, which can still be children of the window for a while after closing. A
// null result therefore means that no dialog is open, not that none was ever opened.
ModalOverlay* overlayOn(QWidget& window) {
    for (ModalOverlay* o : window.findChildren<ModalOverlay*>())
        if (!o->isClosed()) return o;
    return nullptr;
}

TEST_F(AcademyScreenTest, FirstOpeningSelectsTheFirstLessonAndScrollsToIt) {
    serveCourse(test::academyCourseJson(24));
    open();
    EXPECT_EQ(screen->contentKind(), AcademyScreen::ContentKind::data);
    EXPECT_EQ(screen->selectedNode(), QStringLiteral("1-1"));
    EXPECT_FALSE(screen->isFullCallout());
    EXPECT_EQ(screen->shownPart(), 1);
    AcademyNodeItem* first = screen->nodeItem(QStringLiteral("1-1"));
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->callout());
    EXPECT_TRUE(dynamic_cast<AcademyPreviewCallout*>(first->callout()));
    // The scroll starts two turns of the event loop after the selection,
    // which a loaded machine may not have reached yet.
    EXPECT_TRUE(test::waitUntil([&] { return scrolledTo(4); }));
    EXPECT_EQ(screen->path()->scrollValue(), 4);  // 112 - 108
    // A part covers eight sections of four nodes, so 8 x 4 = 32 items exist although the served
    // course has 24 sections.
    EXPECT_EQ(screen->nodeItems().size(), 32);    // part 1 only

    // The preview's button opens the full callout; the full one starts the lesson.
    first->callout()->pressButton();
    EXPECT_TRUE(screen->isFullCallout());
    // The callout is looked up again through the screen, because the press changed what the node
    // shows and the earlier pointers may no longer be current.
    auto* full = dynamic_cast<AcademyCallout*>(screen->nodeItem(QStringLiteral("1-1"))->callout());
    ASSERT_TRUE(full);
    EXPECT_EQ(full->handText(), QStringLiteral("Both Hands Together"));
    EXPECT_EQ(clicks, (QList<bool>{true}));

    // Tapping the selected node clears the selection; the target comes back.
    screen->nodeItem(QStringLiteral("1-1"))->tapButton();
    EXPECT_EQ(clicks.last(), false);
    // The automatic selection returns in a later turn of the event loop, so it has to be waited
    // for. It comes back as the preview, even though the full callout was open before the tap.
    EXPECT_TRUE(test::waitUntil([&] { return screen->selectedNode().has_value(); }));
    EXPECT_FALSE(screen->isFullCallout());
}

TEST_F(AcademyScreenTest, ProgressDecidesSelectionLocksAndStars) {
    // The target is the first node that is unlocked but not completed, with 1-1 as the fallback.
    // In the first row nothing is left to do, so 1-1 is chosen again. In the second, 1-1 wins over
    // the unlocked 2-1 although the list omits it. In the third, 1-1 is done and 9-1 is next;
    // section 9 follows the eight sections of part 1, so part 2 opens.
    const struct {
        const char* label;
        QStringList unlocked;
        QStringList completed;
        const char* selected;
        int part;
    } cases[] = {
        {"all open nodes done", {"1-1", "24-4"}, {"1-1", "24-4"}, "1-1", 1},
        {"a list without 1-1", {"2-1"}, {}, "1-1", 1},
        {"next open node on part 2", {"1-1", "9-1"}, {"1-1"}, "9-1", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh store for each row keeps the progress of the previous row from deciding this
        // one. It must be in place before open(), which builds the screen that reads it.
        prefs = std::make_shared<test::MemoryPreferences>();
        prefs->unlock(c.unlocked);
        for (const QString& id : c.completed) prefs->complete(id, 3);
        serveCourse(test::academyCourseJson(24));
        delete screen.data();
        open();
        EXPECT_EQ(screen->selectedNode(), QString::fromLatin1(c.selected));
        EXPECT_EQ(screen->shownPart(), c.part);
        AcademyNodeItem* item = screen->nodeItem(QString::fromLatin1(c.selected));
        ASSERT_TRUE(item);
        EXPECT_FALSE(item->showsLock());
    }

    // A test-out's node: completed but never unlocked.
    prefs = std::make_shared<test::MemoryPreferences>();
    prefs->complete(QStringLiteral("4-4"), 2);
    delete screen.data();
    open();
    AcademyNodeItem* tested = screen->nodeItem(QStringLiteral("4-4"));
    ASSERT_TRUE(tested);
    // Lock and stars come from separate records: the missing unlock draws the lock, and the 2
    // passed to complete() comes back as two filled stars. One must not hide the other.
    EXPECT_TRUE(tested->showsLock());
    EXPECT_TRUE(tested->showsStars());
    EXPECT_EQ(tested->filledStars(), 2);
    tested->tapButton();  // behaves as any locked node: section 4 lies beyond section 1
    ModalOverlay* offer = overlayOn(window);
    ASSERT_TRUE(offer);
    offer->close();

    // Section 9 opens part 2 at position 0; only section 1 is never locked.
    screen->showPart(2);
    // Positions restart with each part and count nodes, not sections: 9-1 is 0, and 10-1 is 4
    // because the four nodes of section 9 come before it.
    EXPECT_EQ(screen->nodeItem(QStringLiteral("9-1"))->view().position, 0);
    EXPECT_EQ(screen->nodeItem(QStringLiteral("10-1"))->view().position, 4);
    screen->showPart(1);
    const auto banners = screen->path()->widget()->findChildren<AcademySectionBanner*>();
    ASSERT_EQ(banners.size(), 8);
    for (AcademySectionBanner* b : banners) {
        // These preferences unlock nothing, so sections 2 to 8 are locked, 116 pixels high and
        // carry a jump button, while section 1 is 108 high and has none. The jump button pointer
        // is null on an open banner, so callers must check it.
        EXPECT_EQ(b->isLocked(), b->sectionIndex() > 1) << b->sectionIndex();
        EXPECT_EQ(b->height(), b->isLocked() ? 116 : 108);
        EXPECT_EQ(b->jumpButton() != nullptr, b->isLocked());
    }
}

TEST_F(AcademyScreenTest, LockedTapsOfferATestOutOrExplain) {
    prefs->unlock({"1-1", "2-1", "3-1"});
    serveCourse(test::academyCourseJson(24));
    open();
    haptics.pulses.clear();

    // Section 5 lies beyond the reached section 3: the test-out of section 4.
    screen->nodeItem(QStringLiteral("5-2"))->tapButton();
    EXPECT_EQ(haptics.pulses, (QList<Haptics::Impact>{Haptics::Impact::medium}));
    // The haptic pulse is there as soon as the tap returns, but the sound is played asynchronously
    // and needs waiting for.
    EXPECT_TRUE(test::waitUntil([&] { return players->log->plays == 1; }));
    EXPECT_EQ(players->log->sources, QStringList{QStringLiteral("assets/audio/lock.wav")});
    ModalOverlay* offer = overlayOn(window);
    ASSERT_TRUE(offer);
    EXPECT_TRUE(offer->options().dismissible);
    EXPECT_EQ(offer->options().barrierLabel, QStringLiteral("TestOut"));
    EXPECT_EQ(offer->options().barrier.alpha(), 140);
    // The offer is for the section before the tapped one: 5-2 leads to section 4, and the piece to
    // play is that section's fourth node, 4-4.
    EXPECT_EQ(offer->findChild<QLabel*>(QStringLiteral("TestOutTitle"))->text(),
              QStringLiteral("Test Out of Section 4?"));
    EXPECT_TRUE(offer->findChild<QLabel*>(QStringLiteral("AppliedPieceTitle"))->toolTip() ==
                QStringLiteral("Lesson 4-4"));
    // A tap on the barrier closes it.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the press before it returns, so the closed state can be checked on the
    // next line. The point (3, 3) lies near the window's corner, outside the card.
    QCoreApplication::sendEvent(offer, &press);
    EXPECT_TRUE(offer->isClosed());

    // At or before the reached section: the message, no dialog.
    screen->nodeItem(QStringLiteral("2-3"))->tapButton();
    // Section 2 is not beyond the reached section 3, so no test-out applies. The offer closed
    // above does not count here, since overlayOn passes over it.
    EXPECT_EQ(overlayOn(window), nullptr);
    EXPECT_EQ(snackText(&window),
              QStringLiteral("Complete the previous lessons in this section to unlock."));

    // "Cancel" clicks plainly; "Test Out" starts the applied piece's lesson.
    clicks.clear();
    screen->promptTestOut(4);
    offer = overlayOn(window);
    ASSERT_TRUE(offer);
    offer->findChild<QPushButton*>(QStringLiteral("TestOutCancel"))->click();
    EXPECT_EQ(clicks, (QList<bool>{false}));
    // The lesson reply must be registered before "Test Out" is clicked, because that click starts
    // the download.
    serveLesson(test::FakeReply::raw("<score-partwise/>", 200, "application/xml"));
    screen->promptTestOut(4);
    overlayOn(window)->findChild<QPushButton*>(QStringLiteral("TestOutGo"))->click();
    EXPECT_EQ(clicks.last(), true);
    // The training page is pushed only after the download has answered, hence the wait. After it
    // the request is sure to be recorded and last() is valid.
    EXPECT_TRUE(test::waitUntil([&] { return trainingPushes == 1; }));
    // The slash inside the path value is percent-encoded as %2F, so the query is compared in its
    // raw form.
    EXPECT_EQ(mainApi.requestsTo(test::kDownloadPath).last().query,
              QStringLiteral("path=academy%2F4-4.musicxml"));
}

TEST_F(AcademyScreenTest, JumpHereWithoutAFourthNodeOnlyClicks) {
    serveCourse(test::academyCourseJson(8, {}, {4}));
    open();
    haptics.pulses.clear();
    clicks.clear();
    AcademySectionBanner* banner = nullptr;
    for (AcademySectionBanner* b : screen->path()->widget()->findChildren<AcademySectionBanner*>())
        if (b->sectionIndex() == 5) banner = b;
    ASSERT_TRUE(banner);
    // The jump on section 5 leads to the test-out of section 4, which needs that section's fourth
    // node. Without that node the tap is still felt and heard, but neither a dialog nor a message
    // may follow.
    banner->jumpButton()->click();
    EXPECT_EQ(haptics.pulses, (QList<Haptics::Impact>{Haptics::Impact::medium}));
    EXPECT_EQ(clicks, (QList<bool>{true}));
    EXPECT_EQ(overlayOn(window), nullptr);
    EXPECT_TRUE(snackText(&window).isEmpty());
}

TEST_F(AcademyScreenTest, PagerFollowsTheUnlockedParts) {
    serveCourse(test::academyCourseJson(24));
    open();
    // Nothing comes before part 1, so the left arrow is dead. The right arrow stays live although
    // part 2 is locked, because its tap has to explain the lock: the part stays the same, a
    // message names section 8 and a sound plays.
    EXPECT_FALSE(screen->arrow(false)->reacts());
    EXPECT_TRUE(screen->arrow(true)->reacts());
    screen->arrow(true)->tap();
    EXPECT_EQ(screen->shownPart(), 1);
    EXPECT_EQ(snackText(&window),
              QStringLiteral("Complete all Section 8 lessons to unlock Part 2."));
    EXPECT_TRUE(test::waitUntil([&] { return players->log->plays == 1; }));
    const auto pills = screen->pills();
    ASSERT_EQ(pills.size(), 3);
    EXPECT_TRUE(pills[0]->isSelected());
    EXPECT_EQ(pills[0]->label(), QStringLiteral("Part 1"));
    EXPECT_FALSE(pills[2]->isUnlocked());
    pills[2]->tap();  // a locked part does not react
    EXPECT_EQ(screen->shownPart(), 1);
    auto* footer = dynamic_cast<LockedFooterCard*>(screen->footer());
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->message(), QStringLiteral("Complete all Section 8 lessons to unlock."));

    // Unlocking 9-1 opens part 2, and completing 1-1 moves the automatic target there. Both are
    // needed: with 1-1 still open, the screen would start on part 1.
    prefs->unlock({"1-1", "9-1"});
    prefs->complete(QStringLiteral("1-1"), 1);
    delete screen.data();
    open();
    ASSERT_EQ(screen->shownPart(), 2);  // the automatic target lives there
    // Part p ends with section 8p, so leaving part 2 for part 3 depends on section 16.
    screen->arrow(true)->tap();
    EXPECT_EQ(snackText(&window),
              QStringLiteral("Complete all Section 16 lessons to unlock Part 3."));
    screen->arrow(false)->tap();
    EXPECT_EQ(screen->shownPart(), 1);
    // Switching parts puts the path at its top at once, without an animation to wait for.
    EXPECT_EQ(screen->path()->scrollValue(), 0);
    // The footer of part 1 now offers the way forward, since part 2 is open; earlier in this test
    // the same place held the locked card.
    auto* proceed = dynamic_cast<ProceedCard*>(screen->footer());
    ASSERT_TRUE(proceed);
    proceed->button()->click();
    EXPECT_EQ(screen->shownPart(), 2);
    // The nodes of the new part replace the old ones; keeping both parts would give 64.
    EXPECT_EQ(screen->nodeItems().size(), 32);
}

TEST_F(AcademyScreenTest, GraduationNeedsEveryNodeOfPartThree) {
    QStringList all;
    for (int s = 17; s <= 24; ++s)
        for (int n = 1; n <= 4; ++n) all << QStringLiteral("%1-%2").arg(s).arg(n);
    for (const QString& id : all) prefs->complete(id, 3);
    // Takes one record back out under its storage key, which leaves 31 of the 32 nodes of sections
    // 17 to 24 completed. A single gap must be enough to hold back graduation.
    prefs->values.erase(academyNodeKey(QStringLiteral("24-4")));
    serveCourse(test::academyCourseJson(24));
    open();
    screen->showPart(3);
    EXPECT_EQ(screen->footer()->objectName(), QStringLiteral("GraduationHint"));
    prefs->complete(QStringLiteral("24-4"), 1);
    delete screen.data();
    open();
    screen->showPart(3);  // the unlocked set does not matter
    EXPECT_TRUE(dynamic_cast<GraduationCard*>(screen->footer()));
}

TEST_F(AcademyScreenTest, ScrollingToANodeUsesThePathOffsets) {
    serveCourse(test::academyCourseJson(24));
    open(600, 700);
    // The opening scroll has to finish first; otherwise its animation could be mistaken for the
    // one requested next.
    ASSERT_TRUE(test::waitUntil([&] { return scrolledTo(4); }));
    screen->scrollToNode(QStringLiteral("2-1"));
    settle();
    EXPECT_TRUE(screen->path()->isAnimating());
    ASSERT_TRUE(test::waitUntil([&] { return !screen->path()->isAnimating(); }));
    // The sum is 628, which is 624 more than the 4 reached for 1-1: that is the distance from the
    // first node of section 1 to the first of section 2.
    EXPECT_EQ(screen->path()->scrollValue(), 112 + 480 + 32 + 112 - 108);
    // No such node exists, as a section ends at its fourth, so the request must be ignored without
    // starting an animation.
    screen->scrollToNode(QStringLiteral("9-9"));
    settle();
    EXPECT_FALSE(screen->path()->isAnimating());
    // The banner of the section being scrolled stays at the top; the ones
    // above it wait at the end of their groups, the ones below in place.
    const int top = screen->path()->scrollValue();
    int pinned = 0;
    // A banner's y is relative to its group, so the group's y is added before comparing with the
    // scroll value. A group pins its banner until the banner would pass the group's end: with y
    // 600, height 700 and a banner of 116, that is from 600 up to but not including 1184.
    for (PinnedSectionGroup* g : screen->path()->groups()) {
        const int bannerTop = g->y() + g->banner()->y();
        if (g->y() <= top && top < g->y() + g->height() - g->banner()->height()) {
            EXPECT_EQ(bannerTop, top);
            ++pinned;
        } else if (g->y() > top) {
            EXPECT_EQ(g->banner()->y(), 0);
        } else {
            EXPECT_EQ(g->banner()->y(), g->height() - g->banner()->height());
        }
    }
    // Without this count the loop would also pass if no group reached the pinned branch at all.
    EXPECT_EQ(pinned, 1);
}

TEST_F(AcademyScreenTest, LayoutSwitchesAt720) {
    serveCourse(test::academyCourseJson(8));
    stats.streak = {4, 2, std::nullopt};
    stats.chunksToday = 2;
    stats.totalXp = 120;
    open(719);
    EXPECT_FALSE(screen->isWide());
    ASSERT_EQ(screen->headerStats().size(), 3);
    EXPECT_EQ(screen->headerStats()[0]->labelText(), QStringLiteral("streak · 🧊2"));
    EXPECT_EQ(screen->headerStats()[1]->valueText(), QStringLiteral("🎯 2/8"));
    // The narrow layout builds no sidebar at all, rather than hiding one, so its pointer must be
    // checked before use.
    EXPECT_EQ(screen->sidebar(), nullptr);
    clicks.clear();
    screen->openLeaderboard();
    EXPECT_EQ(clicks, (QList<bool>{false}));
    ASSERT_TRUE(screen->leaderboardPage());
    EXPECT_TRUE(screen->leaderboardPage()->isVisible());
    closeLeaderboard();
    // After closing, the page may already be deleted or merely hidden; either counts as closed.
    EXPECT_TRUE(!screen->leaderboardPage() || !screen->leaderboardPage()->isVisible());

    // The threshold is crossed on the living screen, so this also covers the rebuild on resize:
    // 719 is still narrow and 720 is the first wide width.
    window.resize(720, 900);
    settle();
    EXPECT_TRUE(screen->isWide());
    ASSERT_TRUE(screen->sidebar());
    EXPECT_EQ(screen->sidebar()->width(), 360);
}

// Wide, the path meets the stats column with no dark strip between them:
// the path scrolls without a native bar.
TEST_F(AcademyScreenTest, NoDarkStripRunsBetweenThePathAndTheStatsColumn) {
    serveCourse(test::academyCourseJson(24));
    open(1440, 900);
    ASSERT_TRUE(screen->isWide());
    // The path must really overflow; a path that fits would show no scroll bar anyway and the test
    // would prove nothing.
    ASSERT_GT(screen->path()->verticalScrollBar()->maximum(), 0) << "a path taller than the window";
    EXPECT_FALSE(screen->path()->verticalScrollBar()->isVisible());
    const QImage shot = window.grab().toImage();
    const int right = screen->path()->mapTo(&window, QPoint(screen->path()->width() - 1, 0)).x();
    const int left = screen->sidebar()->mapTo(&window, QPoint(0, 0)).x();
    const QColor navy = QColor::fromRgba(AppColors::navy);
    int dark = 0;
    // Scans from 16 pixels inside the path's right edge up to the sidebar's first column, where a
    // native scroll bar would sit. Every tenth row is sampled, leaving out 200 pixels at the top
    // and bottom.
    for (int x = right - 16; x < left; ++x)
        for (int y = screen->path()->mapTo(&window, QPoint(0, 0)).y() + 200;
             y < shot.height() - 200; y += 10)
            if (shot.pixelColor(x, y) == navy) ++dark;
    EXPECT_EQ(dark, 0);
    // Saving the picture is optional and has no effect on the result; without the variable nothing
    // is written.
    if (const QString dir = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR"); !dir.isEmpty())
        shot.save(dir + QStringLiteral("/academy_1440.png"));
}

TEST_F(AcademyScreenTest, WithoutAServerTheCurriculumNamesTheRemedyAndOffersNoRetry) {
    serverSetUp = false;
    open();
    ASSERT_EQ(screen->contentKind(), AcademyScreen::ContentKind::failed);
    auto* message = screen->findChild<QLabel*>(QStringLiteral("CurriculumFailure"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), serverNotSetUpMessage());
    EXPECT_TRUE(screen->retryButton()->isHidden());
    // The missing setup is noticed before any request is sent, and a retry could not change it, so
    // its button is hidden.
    EXPECT_TRUE(mainApi.requests().isEmpty());
}

TEST_F(AcademyScreenTest, LoadingAndFailureViews) {
    test::FakeReply slow = test::FakeReply::json(test::academyCourseJson(8));
    slow.delayMs = 300;
    // The replies are used up in order: the slow one keeps the loading view up long enough to be
    // seen, the 500 answers the reload after invalidate(), and the last one answers the retry.
    mainApi.onSequence(
        "GET", test::kCurriculumPath,
        {slow, test::FakeReply::empty(500), test::FakeReply::json(test::academyCourseJson(8))});
    create();
    window.show();
    EXPECT_EQ(screen->contentKind(), AcademyScreen::ContentKind::loading);
    EXPECT_EQ(screen->shimmerCount(), 6);
    ASSERT_TRUE(
        test::waitUntil([&] { return screen->contentKind() == AcademyScreen::ContentKind::data; }));

    curriculum->invalidate();
    ASSERT_TRUE(test::waitUntil(
        [&] { return screen->contentKind() == AcademyScreen::ContentKind::failed; }));
    // A failure removes the footer, but the header stats stay because they do not depend on the
    // curriculum.
    EXPECT_EQ(screen->footer(), nullptr);
    EXPECT_EQ(screen->headerStats().size(), 3);
    clicks.clear();
    screen->retryButton()->click();
    EXPECT_EQ(clicks, (QList<bool>{false}));
    ASSERT_TRUE(
        test::waitUntil([&] { return screen->contentKind() == AcademyScreen::ContentKind::data; }));
    // Three loads make three requests, so the failed one was not repeated until the button was
    // clicked.
    EXPECT_EQ(mainApi.count(test::kCurriculumPath), 3);

    // No sections: only the footer and the pager of part 1.
    serveCourse(QJsonObject{});
    delete screen.data();
    open();
    // An empty object counts as a course without sections, not as a failure, so there is no node
    // to select either.
    EXPECT_TRUE(screen->nodeItems().isEmpty());
    EXPECT_FALSE(screen->selectedNode());
    EXPECT_TRUE(dynamic_cast<LockedFooterCard*>(screen->footer()));
    EXPECT_EQ(screen->pills().size(), 3);
}

TEST_F(AcademyScreenTest, TheLockSoundFailsQuietly) {
    serveCourse(test::academyCourseJson(8));
    open();
    players->log->fail = true;
    // The capture must exist before the sound is played, or the message would be missed. The
    // failure has to end in the log; an exception leaving the task would fail the test.
    test::LogCapture log;
    test::run(screen->playLockSound());
    EXPECT_TRUE(log.contains(QStringLiteral("[Academy] Lock sound play error: no output")));
    EXPECT_EQ(players->log->plays, 0);
}

// The offset runs between the turning points 0, 1, -1, 1, -0.5, 0.5 and 0. The last entry, 0.2,
// lies halfway between 1 at 0.1 and -1 at 0.3, so it must be 0, which shows that values in between
// are interpolated.
TEST(AcademyShake, RunsThroughItsSegments) {
    const struct {
        double t;
        double value;
    } points[] = {{0, 0}, {0.1, 1}, {0.3, -1}, {0.5, 1}, {0.7, -0.5}, {0.9, 0.5}, {1, 0}, {0.2, 0}};
    for (const auto& p : points) EXPECT_NEAR(academyShakeOffset(p.t), p.value, 1e-9) << p.t;
}

}  // namespace
}  // namespace md
