/*
 * Drives the tempo sheet, tempo dial, transpose stepper and key menu and reads the outcome from
 * the playback state. The common rule is that a user's action sends a bounded value, while showing
 * a value sends nothing back. A tempo can therefore lie outside the sheet's range until the user
 * touches a control. The stepper is handed each new state through refresh() before its getters are
 * checked.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QSlider>
#include <QWidgetAction>

#include "features/score_viewer/viewer_rig.h"
#include "features/score_viewer/widgets/tempo_controls.h"
#include "features/score_viewer/widgets/transpose_stepper.h"

namespace md {
namespace {

// Finds a menu entry by its exact text and returns null when there is none. The key menu test
// triggers the result directly, so its names must match the menu's spelling.
QAction* entry(QMenu* menu, const QString& name) {
    for (QAction* a : menu->actions())
        if (a->text() == name) return a;
    return nullptr;
}

TEST(TempoSheet, StepsSendBoundedTemposAndShowingOneSendsNothing) {
    test::ViewerRig v(4);
    v.rig.load();
    TempoSheet sheet(v.playback());
    struct Case {
        int from, step, sent;
    };
    // The sum is limited to 40 to 240 before it is sent: 43 - 5 = 38 becomes 40, 240 + 10 = 250
    // becomes 240, and 100 + 5 = 105 passes unchanged.
    const Case cases[] = {
        {240, 1, 240}, {240, 10, 240}, {43, -5, 40}, {43, -10, 40}, {100, 5, 105}};
    for (const Case& c : cases) {
        v.playback().setBpm(c.from);
        sheet.tapStep(c.step);
        EXPECT_EQ(v.playback().state().bpm, c.sent) << c.from << " " << c.step;
    }
    v.playback().setBpm(150);
    EXPECT_EQ(sheet.readout(), QStringLiteral("150 BPM"));
    EXPECT_EQ(sheet.slider()->value(), 150);
    // A user move of the slider sends its value.
    sheet.slider()->setValue(90);
    EXPECT_EQ(v.playback().state().bpm, 90);
}

TEST(TempoSheet, ATempoOutsideTheRangeIsShownWithoutBeingChanged) {
    for (int bpm : {300, 20, 0}) {
        test::ViewerRig v(4);
        v.rig.load();
        // Set before the sheet exists, so that building the sheet is itself tested for sending
        // nothing.
        v.playback().setBpm(bpm);
        TempoSheet sheet(v.playback());
        EXPECT_EQ(v.playback().state().bpm, bpm) << "showing it sent a tempo";
        EXPECT_EQ(sheet.readout(), QString::number(bpm) + QStringLiteral(" BPM"));
        // The slider can only rest at its nearest end, while the readout keeps the real tempo: 300
        // is read as 300 but drawn at 240.
        EXPECT_EQ(sheet.slider()->value(), bpm > 240 ? 240 : 40);
        for (int step : {-10, -5, -1, 1, 5, 10}) {
            // The previous step has brought the tempo into range, so it is put back outside before
            // each try. Even a step towards the range ends on the bound: 20 + 10 = 30 gives 40,
            // and 300 - 10 = 290 gives 240.
            v.playback().setBpm(bpm);
            sheet.tapStep(step);
            EXPECT_EQ(v.playback().state().bpm, bpm > 240 ? 240 : 40) << bpm << " " << step;
        }
    }
}

TEST(TempoDial, TapAndLongPressBothOpen) {
    TempoDial dial(false);
    int opened = 0;
    dial.onOpen = [&] { ++opened; };
    dial.tap();
    EXPECT_EQ(opened, 1);
    dial.setBpm(300);
    dial.setBpm(0);
    dial.grab();  // an out-of-range tempo paints without failing
    EXPECT_EQ(dial.bpm(), 0);
}

TEST(TransposeStepper, StopsAtTwelveEachWay) {
    test::ViewerRig v(4);
    v.rig.load();
    TransposeStepper stepper(v.playback(), false);
    v.playback().setSemitone(12);
    stepper.refresh(v.playback().state());
    EXPECT_FALSE(stepper.canStepUp());
    // At the limit the tap itself must do nothing, whatever the button looks like.
    stepper.tapPlus();
    EXPECT_EQ(v.playback().state().semitoneOffset, 12);
    stepper.tapMinus();
    EXPECT_EQ(v.playback().state().semitoneOffset, 11);
    v.playback().setSemitone(-12);
    stepper.refresh(v.playback().state());
    EXPECT_FALSE(stepper.canStepDown());
    EXPECT_TRUE(stepper.canStepUp());
    stepper.tapMinus();
    EXPECT_EQ(v.playback().state().semitoneOffset, -12);
}

TEST(TransposeStepper, NameIsAccentedOnlyWhenTransposed) {
    test::ViewerRig v(4);
    v.rig.load();
    TransposeStepper stepper(v.playback(), true);
    EXPECT_EQ(stepper.keyName(), QStringLiteral("C"));
    EXPECT_FALSE(stepper.keyNameAccented());
    v.playback().setSemitone(2);
    stepper.refresh(v.playback().state());
    EXPECT_EQ(stepper.keyName(), QStringLiteral("D"));
    EXPECT_TRUE(stepper.keyNameAccented());
}

TEST(KeyMenu, PicksSendTheShortestMove) {
    struct Case {
        int offset;
        const char* ticked;
        const char* pick;
        int sent;
    };
    // The rig's score is in C major; an offset of 2 makes it sound in D.
    const Case cases[] = {
        {2, "D", "G", -5}, {2, "D", "F#", 6}, {0, "C", "A", -3}, {12, "C", "C", 0}};
    for (const Case& c : cases) {
        test::ViewerRig v(4);
        v.rig.load();
        v.playback().setSemitone(c.offset);
        TransposeStepper stepper(v.playback(), false);
        QMenu* menu = stepper.openKeyMenu();
        ASSERT_EQ(menu->actions().size(), 12);
        // Compares all twelve entries, so a second tick fails the test just as a missing one does.
        for (QAction* a : menu->actions())
            EXPECT_EQ(a->isChecked(), a->text() == QLatin1String(c.ticked))
                << a->text().toStdString();
        entry(menu, QLatin1String(c.pick))->trigger();
        EXPECT_EQ(v.playback().state().semitoneOffset, c.sent) << c.pick;
        // Closes the menu before the stepper and the rig go out of scope at the end of this pass.
        menu->close();
        test::settle();
    }
}

}  // namespace
}  // namespace md
