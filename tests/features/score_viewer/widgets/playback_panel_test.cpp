/*
 * Runs the playback panel against a viewer rig in both directions: taps on its controls must
 * change the playback or viewer state, and changes made directly to that state must show in the
 * panel. The rig's state is the common ground, read after a tap and written to imitate a change
 * from elsewhere. Tests that depend on measures load the rig's score before building the panel, so
 * that it starts from a known range. The layout flag and the roll flag given to the constructor
 * decide which controls exist, and a control that is left out is looked up as null. The audio mode
 * selector is also tested alone, without a rig.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>

#include "features/score_viewer/viewer_rig.h"
#include "features/score_viewer/widgets/audio_mode_selector.h"
#include "features/score_viewer/widgets/deck_icon_button.h"
#include "features/score_viewer/widgets/playback_panel.h"

namespace md {
namespace {

// The name is streamed into failure messages, because a test that loops over the layouts would
// otherwise not tell which one failed.
struct PanelCase {
    bool landscape;
    const char* name;
};
const PanelCase kLayouts[] = {{false, "tall"}, {true, "deck"}};

TEST(PlaybackPanel, MeasureButtonsFollowThePosition) {
    for (const PanelCase& layout : kLayouts) {
        // Twelve measures give the zero-based positions 0 to 11. At 0 there is nothing to step
        // back to, and at 11 nothing to step on to.
        test::ViewerRig v(12);
        v.rig.load();
        PlaybackPanel panel(v.deps(), layout.landscape, false);
        auto* previous = panel.button(QStringLiteral("previous"));
        auto* next = panel.button(QStringLiteral("next"));
        EXPECT_FALSE(previous->isEnabledForTaps()) << layout.name;
        EXPECT_DOUBLE_EQ(previous->drawnOpacity(), 0.4);
        EXPECT_TRUE(next->isEnabledForTaps()) << layout.name;
        next->tap();
        EXPECT_EQ(v.playback().state().currentMeasure, 1) << layout.name;
        EXPECT_TRUE(previous->isEnabledForTaps());
        // Moves the position behind the panel's back, so the next check proves that the buttons
        // follow the playback state and not just their own taps. The tap on previous then steps
        // from 11 to 10.
        v.playback().skipToMeasure(11);
        EXPECT_FALSE(next->isEnabledForTaps()) << layout.name;
        previous->tap();
        EXPECT_EQ(v.playback().state().currentMeasure, 10) << layout.name;
    }
}

TEST(PlaybackPanel, AScoreWithinOneMeasureHasNoSliderAndNoMeasureSteps) {
    for (const PanelCase& layout : kLayouts) {
        test::ViewerRig v(1);
        v.rig.load();
        // A one-measure score has 0 here, the same as its only position, so there is no range to
        // slide over. The checks below would prove nothing with another value, hence the
        // assertion.
        ASSERT_EQ(v.playback().totalMeasures(), 0);
        PlaybackPanel panel(v.deps(), layout.landscape, false);
        // The slider and its label are not built at all in this case, so code that asks for them
        // must expect null. The step buttons do stay, but refuse taps.
        EXPECT_EQ(panel.measureSlider(), nullptr) << layout.name;
        EXPECT_EQ(panel.currentMeasureLabel(), nullptr) << layout.name;
        EXPECT_FALSE(panel.button(QStringLiteral("previous"))->isEnabledForTaps());
        EXPECT_FALSE(panel.button(QStringLiteral("next"))->isEnabledForTaps());
    }
}

TEST(PlaybackPanel, TwelveMeasuresAreLabelledOneToTwelveAndTheSliderEndSendsEleven) {
    test::ViewerRig v(12);
    v.rig.load();
    PlaybackPanel panel(v.deps(), false, false);
    // Labels count from one while the slider and the state count from zero: position 0 reads "m.
    // 1" and position 11 reads "m. 12".
    EXPECT_EQ(panel.currentMeasureLabel()->text(), QStringLiteral("m. 1"));
    EXPECT_EQ(panel.lastMeasureLabel()->text(), QStringLiteral("m. 12"));
    QSlider* slider = panel.measureSlider();
    EXPECT_EQ(slider->maximum(), 11);
    // Setting the value from outside acts like a user's drag: the slider signals the change and
    // the panel passes it on to playback.
    slider->setValue(slider->maximum());
    EXPECT_EQ(v.playback().state().currentMeasure, 11);
    EXPECT_EQ(panel.currentMeasureLabel()->text(), QStringLiteral("m. 12"));
    // Showing a position moves the slider without sending one back.
    v.playback().skipToMeasure(3);
    EXPECT_EQ(slider->value(), 3);
    EXPECT_EQ(v.playback().state().currentMeasure, 3);
}

TEST(PlaybackPanel, DiscPausesWhilePlayingAndPlaysOtherwise) {
    test::ViewerRig v(4);
    v.rig.load();
    PlaybackPanel panel(v.deps(), false, false);
    panel.playDisc()->tap();
    EXPECT_TRUE(v.playback().state().isPlaying);
    EXPECT_TRUE(panel.playDisc()->isPlaying());
    panel.playDisc()->tap();
    EXPECT_FALSE(v.playback().state().isPlaying);
    EXPECT_FALSE(panel.playDisc()->isPlaying());
}

TEST(PlaybackPanel, KeyboardToggleOnlyInScoreMode) {
    struct Case {
        bool landscape, rollMode, toggle;
    };
    // All four combinations are listed to show that roll mode alone removes the toggle and that
    // the layout has no say in it.
    const Case cases[] = {
        {false, false, true}, {true, false, true}, {false, true, false}, {true, true, false}};
    for (const Case& c : cases) {
        test::ViewerRig v(4);
        PlaybackPanel panel(v.deps(), c.landscape, c.rollMode);
        EXPECT_EQ(panel.button(QStringLiteral("keyboard-toggle")) != nullptr, c.toggle)
            << c.landscape << c.rollMode;
    }
    test::ViewerRig v(4);
    PlaybackPanel panel(v.deps(), false, false);
    auto* keys = panel.button(QStringLiteral("keyboard-toggle"));
    EXPECT_TRUE(keys->isActive());
    keys->tap();
    EXPECT_FALSE(v.viewer.state().isPianoVisible);
    EXPECT_FALSE(keys->isActive());
    // Switching an existing panel to roll mode must drop the button as well. Look it up again
    // after such a switch instead of relying on the keys pointer.
    panel.setFlags(false, true);
    EXPECT_EQ(panel.button(QStringLiteral("keyboard-toggle")), nullptr);
}

TEST(PlaybackPanel, DeckCommandsAndTooltips) {
    test::ViewerRig v(4);
    v.rig.load();
    PlaybackPanel deck(v.deps(), true, false);
    EXPECT_EQ(deck.button(QStringLiteral("stop"))->toolTip(), QStringLiteral("Stop"));
    EXPECT_EQ(deck.button(QStringLiteral("minimize"))->toolTip(),
              QStringLiteral("Minimize Controls"));
    EXPECT_NE(deck.instrumentButton(), nullptr);
    deck.button(QStringLiteral("loop"))->tap();
    EXPECT_TRUE(v.playback().state().isLooping);
    EXPECT_TRUE(deck.button(QStringLiteral("loop"))->isActive());
    deck.button(QStringLiteral("minimize"))->tap();
    EXPECT_TRUE(v.viewer.state().isPlayerMinimized);

    // Built on the same rig as the deck, which is still alive, so the looping and minimized states
    // set above carry over. The tall layout words its stop tooltip differently and has neither a
    // minimize nor an instrument button.
    PlaybackPanel tall(v.deps(), false, false);
    EXPECT_EQ(tall.button(QStringLiteral("stop"))->toolTip(), QStringLiteral("Stop Playback"));
    EXPECT_EQ(tall.button(QStringLiteral("minimize")), nullptr);
    EXPECT_EQ(tall.instrumentButton(), nullptr);
    // Leaves the start first, since at measure 0 the check after the stop tap would pass even if
    // the tap did nothing.
    v.playback().skipToMeasure(2);
    tall.button(QStringLiteral("stop"))->tap();
    EXPECT_EQ(v.playback().state().currentMeasure, 0);
}

TEST(PlaybackPanel, OtherFieldsDoNotRefreshIt) {
    test::ViewerRig v(4);
    v.rig.load();
    PlaybackPanel panel(v.deps(), false, false);
    // Building the panel may already have counted, so the checks compare with these starting
    // values and not with zero.
    const int refreshes = panel.refreshCount();
    const int builds = panel.buildCount();
    v.playback().toggleMetronome();
    // The setter returns a task, which has to be run to its end before the refresh count says
    // anything about it.
    test::run(v.playback().setBackgroundPlayback(true));
    v.viewer.setTitle(QStringLiteral("Another title"));
    EXPECT_EQ(panel.refreshCount(), refreshes);
    // The tempo is shown by the panel, so it must refresh, and exactly once for one change.
    v.playback().setBpm(100);
    EXPECT_EQ(panel.refreshCount(), refreshes + 1);
    v.playback().skipToMeasure(2);
    EXPECT_EQ(panel.buildCount(), builds);  // values change in place
}

TEST(AudioModeSelector, SegmentsFollowTheStems) {
    struct Case {
        bool compact, stems;
        std::vector<PlaybackAudioMode> segments;
        int width;  // the deck's fixed width; 0 for the tall panel
    };
    const std::vector<Case> cases = {
        {true,
         true,
         {PlaybackAudioMode::solo, PlaybackAudioMode::backing, PlaybackAudioMode::original},
         120},
        {true, false, {PlaybackAudioMode::solo, PlaybackAudioMode::original}, 80},
        {false, false, {PlaybackAudioMode::solo, PlaybackAudioMode::original}, 0},
    };
    for (const Case& c : cases) {
        AudioModeSelector s(c.compact);
        // The stems flag decides whether the backing segment is offered; without stems the choice
        // shrinks to solo and original.
        s.set(PlaybackAudioMode::solo, c.stems);
        EXPECT_EQ(s.segments(), c.segments);
        // The deck's width grows by 40 for each segment: three make 120 and two make 80. The tall
        // selector has no fixed width to compare, so just its minimum height is checked.
        if (c.width) {
            EXPECT_EQ(s.width(), c.width);
            EXPECT_EQ(s.height(), 32);
        } else {
            EXPECT_EQ(s.minimumHeight(), 40);
        }
    }
    EXPECT_EQ(AudioModeSelector::tooltip(PlaybackAudioMode::solo),
              QStringLiteral("Solo (Synthesized)"));
    EXPECT_EQ(AudioModeSelector::label(PlaybackAudioMode::backing), QStringLiteral("Backing"));
    std::vector<PlaybackAudioMode> taps;
    AudioModeSelector s(true);
    s.onSelected = [&](PlaybackAudioMode m) { taps.push_back(m); };
    s.tapSegment(PlaybackAudioMode::original);
    EXPECT_EQ(taps, (std::vector<PlaybackAudioMode>{PlaybackAudioMode::original}));
}

TEST(PlaybackPanel, WithoutARecordingThereIsNoAudioSelector) {
    test::ViewerRig v(4);
    v.rig.load();
    // The rig has a score but no recording, so there is nothing to choose between and neither
    // layout builds the selector.
    for (const PanelCase& layout : kLayouts) {
        PlaybackPanel panel(v.deps(), layout.landscape, false);
        EXPECT_EQ(panel.audioModeSelector(), nullptr) << layout.name;
    }
}

}  // namespace
}  // namespace md
