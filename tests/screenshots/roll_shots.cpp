// Pictures of the score screen's roll and combined modes while playing, with
// the hands on and off.
#include <gtest/gtest.h>

#include <QDir>
#include <QWebEngineView>

#include "core/assets.h"
#include "core/theme/app_fonts.h"
#include "features/score_viewer/real_page_screen_fixture.h"
#include "features/score_viewer/screens/score_viewer_screen.h"
#include "features/score_viewer/viewer_rig.h"
#include "features/score_viewer/widgets/hands_overlay.h"
#include "features/score_viewer/widgets/music_webview.h"
#include "features/score_viewer/widgets/piano_roll_mode.h"
#include "features/score_viewer/widgets/score_area.h"
#include "shared/utils/mxl_reader.h"
#include "shots.h"
#include "support/test_support.h"

namespace md {
namespace {

// Plays a real score in the score screen and grabs it in two view modes, each with the hands shown
// and hidden. The rig's clock drives playback while pause lets real time pass for the web pages,
// so both have to move together. The test supplies its own roll factory to get hold of the roll
// widget the screen creates.
void pause(int ms) {
    test::waitUntil([] { return false; }, ms);
}

TEST(RollScreenshots, CombinedAndRollPlayingWithHandsOnAndOff) {
    AppFonts::load();
    test::ViewerRig v(64);
    const QString xml = extractMusicXmlFromMxl(test::readFile(
        assetPath(QStringLiteral("assets/scores/chopin-ballad-no-3-piano-solo.mxl"))));
    v.openScore(xml, QStringLiteral("default-1"));
    v.rig.load(xml);
    test::RealPageParts parts(v);
    ScoreViewerScreenDeps& deps = parts.deps;
    PianoRollMode* roll = nullptr;
    // Keeps a plain pointer to the roll for the checks below; the roll is handed the parent widget
    // it is given here.
    deps.makeRoll = [&](QWidget* parent) -> RollSlot* {
        PianoRollModeDeps d;
        d.playback = &v.playback();
        d.makeHands = defaultHandsLayerFactory(v.playback());
        roll = new PianoRollMode(std::move(d), parent);
        return roll;
    };

    auto screen = std::make_unique<ScoreViewerScreen>(deps);
    screen->resize(1280, 720);
    screen->show();
    ASSERT_TRUE(test::waitUntil([&] { return v.viewer.state().isScoreLoaded; }, 60000));
    // The factory must have run by now, as the loop below uses roll directly.
    ASSERT_TRUE(roll);
    v.playback().skipToMeasure(2);
    v.playback().toggleLoop();
    v.playback().play();
    for (ViewMode mode : {ViewMode::combined, ViewMode::roll}) {
        screen->changeMode(mode);
        const QString name =
            mode == ViewMode::roll ? QStringLiteral("roll") : QStringLiteral("combined");
        for (bool hands : {true, false}) {
            // Toggles just when the state differs. The combined pass ends with the hands off, so
            // the roll pass has to switch them on again.
            if (roll->handsOn() != hands) roll->toggleHands();
            // 60 steps of 16 ms move the clock by 960 ms, with about as much real time for drawing
            // between them.
            for (int i = 0; i < 60; ++i) {
                v.rig.clock->advance(16);
                pause(16);
            }
            EXPECT_GT(roll->rollState().time, 0);
            ASSERT_TRUE(screen->grab().save(
                shots::path(name + (hands ? QStringLiteral("-hands") : QStringLiteral("-nohands")) +
                            QStringLiteral(".png"))));
        }
    }
    v.playback().pause();
    // The screen goes before the playback, parts and rig it refers to.
    screen.reset();
    test::settle();
}

}  // namespace
}  // namespace md
