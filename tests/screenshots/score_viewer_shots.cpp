// Pictures of the score screen with a default score, portrait and landscape,
// in each mode and with its sheets and menus.
#include <gtest/gtest.h>

#include <QDir>
#include <QMenu>
#include <QTest>

#include "core/assets.h"
#include "core/theme/app_fonts.h"
#include "features/omr/screens/add_page_flow.h"
#include "features/score_viewer/real_page_screen_fixture.h"
#include "features/score_viewer/screens/score_viewer_screen.h"
#include "features/score_viewer/viewer_rig.h"
#include "features/score_viewer/widgets/instrument_picker.h"
#include "features/score_viewer/widgets/more_options_sheet.h"
#include "features/score_viewer/widgets/music_webview.h"
#include "features/score_viewer/widgets/playback_panel.h"
#include "features/score_viewer/widgets/tempo_controls.h"
#include "features/score_viewer/widgets/transpose_stepper.h"
#include "shared/utils/mxl_reader.h"
#include "shots.h"
#include "support/test_support.h"

namespace md {
namespace {

// Builds a fresh score screen for each of three window sizes over one shared rig, and takes it
// through the view modes, playback, the sheets, the key menu and the minimized player. Each sheet
// is opened, saved and dismissed before the next, so that none covers a later picture. Since the
// viewer and playback outlive the screens, playback is paused and the player restored before a
// screen is dropped.
void pause(int ms = 400) {
    test::waitUntil([] { return false; }, ms);
}

void save(QWidget* w, const QString& name) {
    pause();
    ASSERT_TRUE(w->grab().save(shots::path(name + QStringLiteral(".png"))));
}

// Closes the sheet holding `content` as a tap outside it would.
void dismiss(QWidget* content) {
    // A sheet that was not found leaves nothing to close.
    if (!content) return;
    // The overlay is taken to be two levels above the content, so a change in how sheets are
    // nested has to be followed here.
    QWidget* overlay = content->parentWidget()->parentWidget();
    // The press lands at (2, 2), in the overlay's corner and away from the sheet.
    QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(2, 2));
    pause(100);
}

TEST(ScoreViewerScreenshots, DefaultScoreInEachLayoutAndMode) {
    AppFonts::load();
    test::ViewerRig v(64);
    const QString xml = extractMusicXmlFromMxl(test::readFile(
        assetPath(QStringLiteral("assets/scores/chopin-ballad-no-3-piano-solo.mxl"))));
    v.openScore(xml, QStringLiteral("default-1"));
    v.rig.load(xml);
    // The position is set once on the shared playback, before the first screen exists.
    v.playback().skipToMeasure(6);
    test::RealPageParts parts(v);
    ScoreViewerScreenDeps& deps = parts.deps;

    struct Layout {
        QSize size;
        QString name;
    };
    for (const Layout& layout : {Layout{{430, 900}, QStringLiteral("portrait")},
                                 Layout{{1280, 720}, QStringLiteral("landscape")},
                                 Layout{{1200, 700}, QStringLiteral("short")}}) {
        auto screen = std::make_unique<ScoreViewerScreen>(deps);
        screen->resize(layout.size);
        screen->show();
        ASSERT_TRUE(test::waitUntil([&] { return v.viewer.state().isScoreLoaded; }, 60000));
        // A loaded score may still be drawing in its web page, so more real time passes before the
        // first picture.
        pause(1500);
        const std::pair<ViewMode, QString> modes[] = {
            {ViewMode::combined, QStringLiteral("combined")},
            {ViewMode::score, QStringLiteral("score")},
            {ViewMode::roll, QStringLiteral("roll")}};
        for (const auto& [mode, modeName] : modes) {
            screen->changeMode(mode);
            pause(800);
            save(screen.get(), layout.name + QStringLiteral("-") + modeName);
        }
        // The mode loop ends in roll, so the score has to be brought back for the playing picture.
        screen->changeMode(ViewMode::score);
        v.playback().play();
        // Playback follows the rig's clock, which stands still during pause and is therefore moved
        // by hand.
        v.rig.clock->advance(300);
        pause(1500);  // the page's next frame, after the mode was applied again
        save(screen.get(), layout.name + QStringLiteral("-score-playing"));
        v.playback().pause();

        screen->panel()->showTempoSheet();
        save(screen.get(), layout.name + QStringLiteral("-tempo-sheet"));
        dismiss(screen->findChild<QWidget*>(QStringLiteral("tempo-sheet")));

        // Shifts the key by two semitones first, so the menu is pictured with a transposition in
        // force.
        v.playback().setSemitone(2);
        QMenu* keys = screen->panel()->transposeStepper()->openKeyMenu();
        pause();
        // The menu is a popup window of its own and would not appear in a grab of the screen, so
        // it is grabbed directly.
        ASSERT_TRUE(keys->grab().save(shots::path(layout.name + QStringLiteral("-key-menu.png"))));
        keys->close();

        screen->pickInstrument();
        save(screen.get(), layout.name + QStringLiteral("-instrument-sheet"));
        dismiss(screen->findChild<QWidget*>(QStringLiteral("instrument-sheet")));

        screen->panel()->showMoreOptionsSheet();
        save(screen.get(), layout.name + QStringLiteral("-options-sheet"));
        dismiss(screen->findChild<QWidget*>(QStringLiteral("more-options-sheet")));

        openAddPageSheet(screen.get());
        save(screen.get(), layout.name + QStringLiteral("-add-page-sheet"));
        dismiss(screen->findChild<QWidget*>(QStringLiteral("addPageSheet")));

        v.viewer.setPlayerMinimized(true);
        save(screen.get(), layout.name + QStringLiteral("-indicator"));
        // This flag lives in the shared viewer; left on, the next layout would start with its
        // player minimized.
        v.viewer.setPlayerMinimized(false);
        // The old screen is destroyed and its remaining work settled before the next one is built
        // on the same rig.
        screen.reset();
        test::settle();
    }
}

}  // namespace
}  // namespace md
