// Pictures of a practice session on the real score and hands pages, played by
// the virtual keyboard (under xvfb-run).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>

#include "core/assets.h"
#include "core/theme/app_fonts.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/practice/providers/session_rig_fixture.h"
#include "features/practice/screens/screen_deps_fixture.h"
#include "features/practice/screens/training_screen.h"
#include "features/practice/widgets/complete_view.h"
#include "features/practice/widgets/session_setup.h"
#include "features/score_viewer/widgets/hands_overlay.h"
#include "features/score_viewer/widgets/music_webview.h"
#include "features/score_viewer/widgets/piano_roll_mode.h"
#include "shared/utils/mxl_reader.h"
#include "shots.h"
#include "support/test_support.h"

namespace md {
namespace {

using test::Row;

// Takes one practice session from the setup card through settings, demonstration, capture and
// feedback to completion, saving a picture at each stage. Session time moves through rig.advance,
// while pause gives the web pages real time to draw, so most stages need both. Notes are sent
// through the rig's keyboard and match the rows built at the start of the test. The helper save
// does not wait by itself, so the caller has to pause first.
void pause(int ms) {
    test::waitUntil([] { return false; }, ms);
}
void save(QWidget* w, const QString& name) {
    ASSERT_TRUE(w->grab().save(shots::path(name + QStringLiteral(".png"))));
}

TEST(TrainingScreenshots, ASessionPlayedOnTheVirtualKeyboard) {
    AppFonts::load();
    std::vector<Row> rows;
    for (int m = 0; m < 3; ++m) {
        // Each measure lasts one second, with two half-second notes over one long note. Measure 0
        // has 60, then 64 at 0.5, over 48; measure 1 starts at 1.0 with 62, then 66, over 49.
        rows.push_back({m * 1.0, 0.5, 60 + 2 * m, m, 0});
        rows.push_back({m * 1.0 + 0.5, 0.5, 64 + 2 * m, m, 1});
        rows.push_back({m * 1.0, 1.0, 48 + m, m, 0});
    }
    test::SessionRig rig(rows);
    const QString xml = extractMusicXmlFromMxl(test::readFile(
        assetPath(QStringLiteral("assets/scores/chopin-ballad-no-3-piano-solo.mxl"))));
    // The id piece-1 is used for the loaded piece, the recognised score and the scan entry below,
    // which ties the three together.
    rig.rig.load(xml, QStringLiteral("piece-1"));
    OmrNotifier scores;
    OmrResult score;
    score.musicXml = xml;
    score.id = QStringLiteral("piece-1");
    scores.setResult(score);

    TrainingScreenDeps d = test::screenDepsOver(rig, &scores);
    d.allScans = [] {
        return QList<QVariantMap>{{{QStringLiteral("id"), QStringLiteral("piece-1")},
                                   {QStringLiteral("title"), QStringLiteral("Ballade No. 3")}}};
    };
    ScorePageServices services;
    services.storedTitle = [](const QString&) { return QString(); };
    services.storedThumbnail = [](const QString&) {
        return std::optional<QString>(QStringLiteral("x"));
    };
    // The factories capture rig, scores and services by reference; all three are declared before
    // the screen and so outlive it.
    d.makePage = [&](QWidget* parent) -> QWidget* {
        return new MusicWebview(*rig.viewer, scores, services, MusicWebview::PageMode::practice,
                                parent);
    };
    d.makeRoll = [&](QWidget* parent) -> RollSlot* {
        PianoRollModeDeps r;
        r.playback = &rig.rig.n();
        // A fixed height equal to the screen's starting height, which does not follow the later
        // resize to 550.
        r.windowHeight = [] { return 760.0; };
        return new PianoRollMode(r, parent);
    };
    d.makeHands = defaultHandsLayerFactory(rig.rig.n());
    // Closing does nothing here, since the screen lives on the test's stack.
    d.close = [](QWidget*) {};
    d.playerName = [] { return QStringLiteral("You"); };
    d.leaderboard = [](int xp, const QString& name) {
        std::vector<LeaderboardParticipant> out{
            {QStringLiteral("a"), QStringLiteral("Ada"), QString(), 70, false},
            {QStringLiteral("b"), QStringLiteral("Ben"), QString(), 40, false},
            {QStringLiteral("c"), QStringLiteral("Cleo"), QString(), 25, false},
            {QStringLiteral("current_user"), name, QString(), xp, true}};
        // Sorts by points, highest first, so the player's place follows from the XP earned: with
        // 30 the order is Ada 70, Ben 40, You 30, Cleo 25.
        std::sort(out.begin(), out.end(), [](auto& x, auto& y) { return x.xp > y.xp; });
        return out;
    };
    QStringList copied;
    d.copyText = [&](const QString& t) { copied << t; };

    TrainingScreen screen(d);
    screen.resize(1000, 760);
    screen.show();
    ASSERT_TRUE(test::waitUntil([&] { return screen.isSetupVisible(); }, 10000));
    ASSERT_TRUE(test::waitUntil([&] { return rig.viewer->state().isScoreLoaded; }, 60000));
    pause(1200);
    save(&screen, QStringLiteral("01-setup-card-bruno"));

    // Started without waiting for its result, because the test itself still has to work the open
    // sheet.
    fireAndForget(screen._openSettingsSheet(), "test");
    pause(600);
    OptionsSheet* sheet = nullptr;
    // Searches the widgets of the whole application, so the sheet is found whichever window holds
    // it.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* s = qobject_cast<OptionsSheet*>(w)) sheet = s;
    ASSERT_TRUE(sheet);
    sheet->chip(QStringLiteral("Coach voice"), QStringLiteral("Lotte"))->click();
    // One measure per section keeps the demonstration and the capture short.
    sheet->chip(QStringLiteral("Section size (measures)"), QStringLiteral("1"))->click();
    pause(200);
    save(sheet->window(), QStringLiteral("02-options-sheet-lotte"));
    sheet->applyButton()->click();
    pause(300);

    screen.setupView()->startButton()->click();
    // The revision is read after the start click; the loop then steps until it changes, for at
    // most 400 steps of 10 ms, or 4 seconds of session time.
    const long long revision = screen.controller()->demoRevision();
    for (int i = 0; i < 400 && screen.controller()->demoRevision() == revision; ++i)
        rig.advance(10);
    rig.advance(300);
    pause(2500);
    save(&screen, QStringLiteral("03-demonstration-with-hands"));

    // A reference to the controller's state, so the loops below see each phase change.
    auto& s = screen.controller()->state();
    // Stops after 6 seconds of session time even if capture never begins.
    for (int i = 0; i < 600 && s.phase != TrainingPhase::capture; ++i) rig.advance(10);
    // 60 belongs to the first measure and 30 occurs in none of the rows, so the picture has both
    // an expected and an unexpected key.
    rig.keyboard->send(MidiInputEvent{0x90, 60, 90});
    rig.keyboard->send(MidiInputEvent{0x90, 30, 90});
    pause(800);
    save(&screen, QStringLiteral("04-capture-with-lit-keys"));
    // With 48 and 64 all three notes of the first measure have been played, which brings on the
    // feedback.
    rig.keyboard->send(MidiInputEvent{0x90, 48, 90});
    rig.keyboard->send(MidiInputEvent{0x90, 64, 90});
    pause(600);
    save(&screen, QStringLiteral("05-feedback"));

    screen.resize(1000, 550);
    // Waits for a capture phase again, now in the low window.
    for (int i = 0; i < 600 && s.phase != TrainingPhase::capture; ++i) rig.advance(10);
    pause(1200);
    save(&screen, QStringLiteral("06-compact-landscape"));
    screen.resize(1000, 760);

    while (s.phase != TrainingPhase::complete) screen.controller()->skipChunk();
    pause(2500);
    save(&screen, QStringLiteral("07-completion"));
}

}  // namespace
}  // namespace md
