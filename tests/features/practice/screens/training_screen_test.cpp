/*
 * Drives a practice screen over a session rig and checks what it shows, plays, stores and asks of
 * its surroundings. The fixture builds the rig from a list of notes, puts a score into an
 * OmrNotifier and hands both to the screen through deps(), with callbacks that record their calls.
 * A test sets preferences, curriculum and score first and then calls open(), since these decide
 * whether the screen shows an error, the setup card or a running session. Session time moves when
 * a test advances the rig, while waitUntil and processEvents serve work that goes through the Qt
 * event loop. A few tests leave the screen out and check the options sheet or the phase table
 * alone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "features/discover/data/score_loader.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/practice/providers/session_rig_fixture.h"
#include "features/practice/screens/screen_deps_fixture.h"
#include "features/practice/screens/training_screen.h"
#include "features/practice/widgets/coach_mascot.h"
#include "features/practice/widgets/compact_overlays.h"
#include "features/practice/widgets/complete_view.h"
#include "features/practice/widgets/session_bars.h"
#include "features/practice/widgets/session_setup.h"
#include "features/practice/widgets/training_keyboard.h"
#include "features/score_viewer/widgets/piano_roll_mode.h"
#include "hive/hive_service.h"
#include "shared/utils/adaptive_sheet.h"
#include "shared/widgets/snack_bar.h"
#include "support/test_support.h"

namespace md {
namespace {

using test::Row;
using test::run;
using test::SessionRig;

// Two notes a measure, half a second apart: 60 and 64 in measure 0, 62 and 66 in measure 1, 64 and
// 68 in measure 2, 66 and 70 in measure 3. Tests further down name these pitches outright, and the
// left-hand lesson case relies on none of them lying below 60.
std::vector<Row> fourMeasures() {
    std::vector<Row> rows;
    for (int m = 0; m < 4; ++m) {
        rows.push_back({m * 1.0, 0.5, 60 + 2 * m, m, 0});
        rows.push_back({m * 1.0 + 0.5, 0.5, 64 + 2 * m, m, 1});
    }
    return rows;
}

// Carries a tempo but no notes. What the tests play comes from the rows given to the rig, so the
// same text serves for the score without playable notes.
const QString kXml = QStringLiteral("<score-partwise><sound tempo=\"120\"/></score-partwise>");

// Takes the place of the drawn hands: it keeps the last parameters the screen sent and lets a test
// decide whether the layer says it can draw.
class FakeHands final : public HandsLayer {
public:
    using HandsLayer::HandsLayer;
    void setParams(const HandsOverlayParams& p) override { params = p; }
    bool drawsHands() const override { return draws; }
    // The flag changes before the callback runs, so a screen that asks drawsHands() from inside it
    // gets the new answer. The callback may still be unset, hence the test.
    void learnDrawing(bool can) {
        draws = can;
        if (drawingChanged) drawingChanged();
    }
    HandsOverlayParams params;
    // Able to draw from the start, so tests that do not care about loading see the hands at once.
    bool draws = true;
};

// Owns the rig, the score notifier and the screen of one test, along with the values the screen's
// callbacks read and the lists they write. The usual order is make() if other notes are wanted,
// then practised(), setScore() and open().
class TrainingScreenTest : public ::testing::Test {
protected:
    void SetUp() override { make(fourMeasures()); }
    // The screen goes first because its dependencies are raw pointers into the rig, and its
    // session callback holds a reference to the rig itself.
    void TearDown() override {
        screen.reset();
        rig.reset();
    }

    // Starts over with new notes. The score notifier is replaced as well, so setScore() has to be
    // called again afterwards; the recorded lists and the close counter are kept.
    void make(std::vector<Row> rows) {
        screen.reset();
        rig = std::make_unique<SessionRig>(std::move(rows));
        scores = std::make_unique<OmrNotifier>();
    }
    // Without an id the result is a score that belongs to no stored piece. The id's prefix matters
    // to the screen: "academy:" and "catalog:" are treated apart from a plain piece id.
    void setScore(std::optional<QString> id, const QString& xml = kXml) {
        OmrResult r;
        r.musicXml = xml;
        r.id = id;
        scores->setResult(r);
    }
    // Completes the rig's dependencies with callbacks that capture the fixture, so scans, apiBase
    // and player are read when the screen asks and not when it is built. A test may change single
    // entries of the returned copy before constructing a screen itself.
    TrainingScreenDeps deps() {
        TrainingScreenDeps d = test::screenDepsOver(*rig, scores.get());
        d.allScans = [this] { return scans; };
        // Records the key alone and finishes without suspending, so a test can tell whether and
        // under which name a lesson was cached.
        d.cacheCatalogScore = [this](QString key, QString) -> Task<> {
            cached << key;
            co_return;
        };
        // Runs the real loader, so the download tests cover the HTTP exchange with their local
        // server as well as the screen's reaction to it.
        d.fetchMusicXml = [this](QString url) -> Task<QString> {
            ScoreLoaderOptions options;
            options.urlPolicy = UrlPolicy{false, true};
            ScoreLoader loader(options);
            // Noted before the URL is moved into the loader below, and before the download can
            // fail: a refused request still counts as fetched.
            fetched << url;
            QString xml = co_await loader.fetchMusicXml(std::move(url));
            co_return xml;
        };
        d.apiBaseUrl = [this] { return apiBase; };
        // A bare widget is enough as the page, because the scripts sent to the score page are read
        // from rig->page and not from this widget.
        d.makePage = [](QWidget* parent) { return new QWidget(parent); };
        // The real roll over the rig's playback notifier, with a fixed window height so that its
        // layout does not depend on the test window.
        d.makeRoll = [this](QWidget* parent) -> RollSlot* {
            PianoRollModeDeps r;
            r.playback = &rig->rig.n();
            r.windowHeight = [] { return 700.0; };
            return new PianoRollMode(r, parent);
        };
        d.makeHands = [](QWidget* parent, const HandsOverlayParams& p) -> HandsLayer* {
            auto* h = new FakeHands(parent);
            h->setParams(p);
            return h;
        };
        // Only counts. The screen stays alive after it asks to be closed, so a test can go on
        // using it.
        d.close = [this](QWidget*) { ++closes; };
        d.playerName = [this] { return player; };
        // One fixed rival with 60 XP, sorted with the highest first. A player with 0 XP therefore
        // comes last, which is the row the completion test reads; one with 105 would come first.
        d.leaderboard = [](int xp, const QString& name) {
            std::vector<LeaderboardParticipant> rows{
                {QStringLiteral("a"), QStringLiteral("Ada"), QString(), 60, false},
                {QStringLiteral("current_user"), name, QString(), xp, true}};
            std::sort(rows.begin(), rows.end(), [](auto& x, auto& y) { return x.xp > y.xp; });
            return rows;
        };
        d.copyText = [this](const QString& text) { copied << text; };
        // Keeps the wait for the leaderboard climb short, since the completion test sits through
        // it in real time.
        d.riseDelayMs = 20;
        return d;
    }
    // Builds and shows a screen, then waits until it has left the loading body or its session has
    // left idle. The new screen is constructed before an earlier one is destroyed, and both use
    // the same rig unless make() ran in between. A failed ASSERT in here returns from open() only,
    // and the test body goes on.
    void open(QSize size = {1000, 700}) {
        screen = std::make_unique<TrainingScreen>(deps());
        screen->resize(size);
        screen->show();
        ASSERT_TRUE(test::waitUntil([&] {
            return screen->body() != TrainingScreen::Body::loading ||
                   screen->controller()->state().phase != TrainingPhase::idle;
        }));
    }
    TrainingSessionController& c() { return *screen->controller(); }
    const TrainingState& s() { return screen->controller()->state(); }
    // Moves the rig forward in steps of 10 ms until the condition holds, at most 3000 steps by
    // default. The condition is checked before the first step, so one that already holds costs no
    // session time, and once more after the last step.
    bool advanceUntil(const std::function<bool()>& pred, int maxMs = 30000) {
        for (int t = 0; t < maxMs; t += 10) {
            if (pred()) return true;
            rig->advance(10);
        }
        return pred();
    }
    bool untilPhase(TrainingPhase p) {
        return advanceUntil([&] { return s().phase == p; });
    }
    // Sends a MIDI note-on (status 0x90) with velocity 90. No note-off follows.
    void play(int midi) { rig->keyboard->send(MidiInputEvent{0x90, midi, 90}); }
    // Runs the write to its end before returning, so a screen opened afterwards finds the value.
    void setPref(const QString& key, QVariant value) {
        run(HiveService::instance().setPref(key, std::move(value)));
    }
    // Stores the record of an earlier practice. With it the screen skips the setup card and starts
    // in performer mode, one measure a section, which makes four sections of fourMeasures(). Call
    // it after make(), because a new rig forgets stored practice.
    void practised(const QString& id) {
        setPref(QStringLiteral("training_progress_") + id,
                QVariantMap{{QStringLiteral("lastPracticed"), 1},
                            {QStringLiteral("mode"), QStringLiteral("performer")},
                            {QStringLiteral("measuresPerChunk"), 1}});
    }

    // The rig and the notifier must outlive the screen; whoever replaces either of them resets the
    // screen first.
    std::unique_ptr<SessionRig> rig;
    std::unique_ptr<OmrNotifier> scores;
    std::unique_ptr<TrainingScreen> screen;
    QList<QVariantMap> scans;
    QString apiBase = QStringLiteral("http://127.0.0.1:9");
    QString player = QStringLiteral("You");
    QStringList cached, fetched, copied;
    int closes = 0;
};

// No setScore() before open(), so the notifier holds no result and the screen has nothing to read.
TEST_F(TrainingScreenTest, WithoutAScoreShowsTheError) {
    open();
    EXPECT_EQ(screen->body(), TrainingScreen::Body::error);
    EXPECT_EQ(screen->errorLabel()->text(),
              QStringLiteral("No score loaded — open a piece first."));
}

TEST_F(TrainingScreenTest, ScoreWithoutNotesShowsTheError) {
    // The single row is marked so that it yields nothing to play. make() comes before setScore()
    // because it also replaces the notifier the score is put into.
    make({{0, 1, 0, 0, 0, true}});
    setScore(QStringLiteral("piece-1"));
    open();
    ASSERT_TRUE(screen->errorText());
    EXPECT_EQ(*screen->errorText(), QStringLiteral("This score has no playable notes."));
    EXPECT_EQ(screen->body(), TrainingScreen::Body::error);
}

// Practice opened while playback still reads the open score: it waits for
// the events and then stands where opening it after the read stands.
TEST_F(TrainingScreenTest, OpenedWhileTheScoreIsReadWaitsForItsEvents) {
    // What both ways of opening must agree on. The comparison covers the fields together, so the
    // same body with another phase or another number of sections still counts as a difference.
    struct Outcome {
        TrainingScreen::Body body;
        std::optional<QString> error;
        bool setup;
        TrainingPhase phase;
        int chunks;
        bool operator==(const Outcome&) const = default;
    };
    const QString id = QStringLiteral("piece-1");  // the rig forgets its practice
    for (const bool practisedBefore : {false, true}) {
        SCOPED_TRACE(practisedBefore ? "practised before" : "new piece");
        std::optional<Outcome> fresh;
        // The pass without a held read comes first and supplies the reference that the second pass
        // is compared with.
        for (const bool duringRead : {false, true}) {
            // Declared before the reader that captures it by reference, so the test can hold a
            // read and let it go from outside.
            bool held = false;  // the rig opens a score of its own first
            PlaybackDeps read;
            read.readScore = [&held](QString xml, int semitones) -> Task<ScoreReading> {
                ScoreReading r;
                r.tempo = 120;
                r.events = test::fakeParse(fourMeasures())(xml, 120, semitones);
                // Looks at the flag again after each delay of 1 ms. The delay hands control back
                // to the event loop, without which the test could never clear the flag.
                while (held) {
                    auto wait = delay(1);
                    co_await std::move(wait);
                }
                co_return r;
            };
            // Does the work of make() by hand, in the same order, because make() has no way to
            // pass a reader of its own to the rig.
            screen.reset();
            rig = std::make_unique<SessionRig>(fourMeasures(), 120, std::move(read));
            scores = std::make_unique<OmrNotifier>();
            if (practisedBefore) practised(id);
            // The XML comment makes the text differ from kXml, while the notes stay the same
            // because fakeParse supplies them from the rows.
            const QString xml = kXml + QStringLiteral("<!-- another -->");
            setScore(id, xml);
            // The viewer opened the score: playback reads it.
            held = duringRead;
            // The task is kept, so the screen can be built while the read is still open; run()
            // below brings it to its end.
            auto reading = rig->rig.n().loadScore(xml, id);
            screen = std::make_unique<TrainingScreen>(deps());
            screen->resize(1000, 700);
            screen->show();
            // A condition that never holds turns waitUntil into a plain pause of 50 ms. It gives a
            // screen that would not wait for the events the time to show its error.
            test::waitUntil([] { return false; }, 50);
            if (duringRead) {
                EXPECT_EQ(screen->body(), TrainingScreen::Body::loading);
                EXPECT_FALSE(screen->errorText());
                held = false;
            }
            // Must come after the flag is cleared, or the held reader would keep looping and run()
            // would not return.
            run(std::move(reading));
            ASSERT_TRUE(test::waitUntil([&] {
                return screen->body() != TrainingScreen::Body::loading ||
                       s().phase != TrainingPhase::idle;
            }));
            const Outcome now{screen->body(), screen->errorText(), screen->isSetupVisible(),
                              s().phase, s().totalChunks};
            // Holds a result only from the second pass on, once for a new piece and once for a
            // practised one, as fresh is declared anew for each.
            if (!fresh)
                fresh = now;
            else
                EXPECT_TRUE(now == *fresh) << (now.error ? now.error->toStdString() : "");
        }
    }
}

// No practice record is stored, so the card appears in place of a session, and the title is found
// by matching the score's id with an entry in scans.
TEST_F(TrainingScreenTest, NewPieceShowsTheSetupCardWithItsStoredTitle) {
    scans = {{{QStringLiteral("id"), QStringLiteral("piece-1")},
              {QStringLiteral("title"), QStringLiteral("Etude")}}};
    setScore(QStringLiteral("piece-1"));
    open();
    EXPECT_TRUE(screen->isSetupVisible());
    EXPECT_EQ(screen->title(), QStringLiteral("Etude"));
    EXPECT_EQ(rig->viewer->state().viewMode, ViewMode::combined);
    ASSERT_TRUE(screen->setupView());
    EXPECT_EQ(screen->setupView()->startButton()->text(), QStringLiteral("START PRACTICE"));
    screen->setupView()->modeCard(TrainingMode::maestro)->click();
    EXPECT_EQ(screen->settings().mode, TrainingMode::maestro);
    EXPECT_TRUE(
        screen->setupView()->modeCard(TrainingMode::maestro)->property("selected").toBool());
    EXPECT_EQ(s().phase, TrainingPhase::idle);  // the card only changes the settings
    // Start hands over the settings as the card left them: the profile checked below belongs to
    // the mode clicked above.
    screen->setupView()->startButton()->click();
    EXPECT_FALSE(screen->isSetupVisible());
    EXPECT_EQ(s().phase, TrainingPhase::demo);
    EXPECT_EQ(c().profile().name, QStringLiteral("Maestro"));
}

// The setup card lies on the window's sheet overlay: its barrier covers the
// whole window, the surfaces that draw themselves on top (the score page,
// the hands) are hidden under it while it is open, and every tap on the card
// reaches the card. A tap on the barrier closes the screen.
TEST_F(TrainingScreenTest, TheSetupCardAndItsBarrierLieAboveThePageAndTheHands) {
    setScore(QStringLiteral("piece-1"));
    // Builds the screen by hand, since open() uses deps() unchanged and this test needs a page and
    // hands with surfaces of their own.
    TrainingScreenDeps d = deps();
    // Filled when the screen calls the two factories below. Being guarded pointers, they turn null
    // if the screen deletes a surface.
    QPointer<QWidget> pageSurface, handsSurface;
    d.makePage = [&](QWidget* parent) {
        auto* page = new QWidget(parent);
        auto* surface = new QWidget(page);  // as a web view's inner view
        composeAboveWindow(surface);
        pageSurface = surface;
        return page;
    };
    d.makeHands = [&](QWidget* parent, const HandsOverlayParams& p) -> HandsLayer* {
        auto* h = new FakeHands(parent);
        auto* surface = new QWidget(h);
        composeAboveWindow(surface);
        handsSurface = surface;
        h->setParams(p);
        return h;
    };
    screen = std::make_unique<TrainingScreen>(d);
    screen->resize(1000, 700);
    screen->show();
    ASSERT_TRUE(test::waitUntil([&] { return screen->isSetupVisible(); }));
    ASSERT_TRUE(screen->setupView());
    QWidget* overlay = nullptr;
    // The overlay has no accessor, so it is found by its dynamic property. Hidden ones are passed
    // over.
    for (QWidget* w : screen->window()->findChildren<QWidget*>())
        if (w->property("mdSheetOverlay").toBool() && w->isVisible()) overlay = w;
    ASSERT_TRUE(overlay) << "the card lies on no overlay";
    EXPECT_TRUE(overlay->isAncestorOf(screen->setupView()));
    EXPECT_EQ(overlay->geometry(), screen->window()->rect()) << "the barrier leaves a part open";
    EXPECT_FALSE(pageSurface->isVisible()) << "the page draws over the card";
    EXPECT_FALSE(handsSurface->isVisible()) << "the hands draw over the card";
    // The setup view sits inside the card, so the card's own edges and padding are those of its
    // parent.
    QWidget* card = screen->setupView()->parentWidget();
    const QRect r(card->mapTo(screen->window(), QPoint(0, 0)), card->size());
    EXPECT_LE(r.width(), 460);
    // Tries two opposite corners, 12 px inside, and the centre. childAt gives the deepest visible
    // widget at a point, so a child of the card counts as a hit as well as the card itself.
    for (const QPoint& p :
         {r.topLeft() + QPoint(12, 12), r.center(), r.bottomRight() - QPoint(12, 12)}) {
        QWidget* hit = screen->window()->childAt(p);
        EXPECT_TRUE(hit && (hit == card || card->isAncestorOf(hit)))
            << "at " << p.x() << "," << p.y();
    }

    // Started: the card and its barrier go, the page comes back.
    screen->setupView()->startButton()->click();
    // Leaves 30 ms for the event loop to take the overlay down and bring the surface back.
    test::waitUntil([] { return false; }, 30);
    EXPECT_FALSE(overlay && overlay->isVisible());
    EXPECT_TRUE(pageSurface->isVisible());

    // A new piece's card again, and a tap beside it: the screen closes.
    make(fourMeasures());
    setScore(QStringLiteral("piece-2"));
    open();
    ASSERT_TRUE(screen->isSetupVisible());
    // make() does not reset the counter, so the check is for one more close and not for a total.
    const int before = closes;
    QWidget* beside = screen->window()->childAt(QPoint(5, 5));
    ASSERT_TRUE(beside);
    // The click goes to whatever widget lies at that point, as a real one would, with the position
    // turned into that widget's own coordinates.
    QTest::mouseClick(beside, Qt::LeftButton, {}, beside->mapFrom(screen->window(), QPoint(5, 5)));
    EXPECT_TRUE(test::waitUntil([&] { return closes == before + 1; }, 2000))
        << beside->metaObject()->className();
}

TEST_F(TrainingScreenTest, ResumeChunkNamesTheSection) {
    // Section numbers are stored from 0 and shown from 1, so a stored 2 reads as section 3. The
    // record holds no other field, and the card still appears.
    setPref(QStringLiteral("training_progress_piece-1"),
            QVariantMap{{QStringLiteral("resumeChunk"), 2}});
    setScore(QStringLiteral("piece-1"));
    open();
    ASSERT_TRUE(screen->setupView());
    EXPECT_EQ(screen->setupView()->startButton()->text(),
              QStringLiteral("CONTINUE FROM SECTION 3"));
}

TEST_F(TrainingScreenTest, PractisedPieceStartsWithItsSavedSettings) {
    practised(QStringLiteral("piece-1"));
    setScore(QStringLiteral("piece-1"));
    open();
    EXPECT_FALSE(screen->isSetupVisible());
    EXPECT_EQ(s().phase, TrainingPhase::demo);
    EXPECT_EQ(s().settings.mode, TrainingMode::performer);
    // Four measures at one measure a section, the size that practised() stored.
    EXPECT_EQ(s().totalChunks, 4);
}

TEST_F(TrainingScreenTest, CatalogueSongKeepsThePracticeTitle) {
    // The only stored title belongs to another id, so it must not be taken for the catalogue
    // song's.
    scans = {{{QStringLiteral("id"), QStringLiteral("x")},
              {QStringLiteral("title"), QStringLiteral("Other")}}};
    setScore(QStringLiteral("catalog:moonlight"));
    open();
    EXPECT_EQ(screen->title(), QStringLiteral("Practice"));
}

TEST_F(TrainingScreenTest, AcademyLessonStartsAtOnceWithItsHand) {
    // Three outcomes: a lesson whose hand has notes starts with that hand, one whose hand has none
    // falls back to the card, and a lesson missing from the curriculum starts with both hands
    // under the default title.
    struct Case {
        bool loaded;
        const char* hand;
        HandScope expected;
        const char* title;
    };
    for (const Case& k : {Case{true, "right", HandScope::right, "Right hand"},
                          Case{true, "left", HandScope::both, "Left hand"},  // no left notes: both
                          Case{false, "right", HandScope::both, "Practice"}}) {
        SCOPED_TRACE(k.title);
        make(fourMeasures());
        AcademyCurriculum curriculum;
        AcademySection section;
        AcademyNode node;
        node.id = QStringLiteral("3-2");
        node.title = QLatin1String(k.title);
        node.hand = QLatin1String(k.hand);
        section.nodes = {node};
        curriculum.sections = {section};
        // In the last case the new rig's curriculum is left as it is, so neither the lesson's
        // title nor its hand can be looked up.
        if (k.loaded) rig->academy.curriculum = curriculum;
        setScore(QStringLiteral("academy:3-2"));
        open();
        EXPECT_EQ(screen->title(), QLatin1String(k.title));
        // Both the second and the third case expect both hands; only the loaded one was refused
        // for its hand, so only that one shows the message.
        if (k.expected == HandScope::both && k.loaded) {
            // Left hand has nothing below middle C here: the snack bar and the card come back.
            ASSERT_TRUE(SnackBar::current(screen->window()));
            EXPECT_EQ(SnackBar::current(screen->window())->text(),
                      QStringLiteral("No notes for that hand selection — try Both hands."));
            EXPECT_TRUE(screen->isSetupVisible());
        } else {
            EXPECT_FALSE(screen->isSetupVisible());
            EXPECT_EQ(s().phase, TrainingPhase::demo);
            EXPECT_EQ(s().settings.hand, k.expected);
        }
    }
}

TEST_F(TrainingScreenTest, LayoutsByWindowSize) {
    struct Case {
        QSize size;
        bool compact;
        double keyboard;
    };
    // A stored practice starts the session directly, so the bars are checked during a session and
    // not behind the setup card.
    practised(QStringLiteral("piece-1"));
    setScore(QStringLiteral("piece-1"));
    // A wide, low window is compact and gives the keyboard 32 percent of its height: 550 * 0.32 =
    // 176. The other two sizes have fixed heights, 160 for the wide window and 100 for the narrow
    // one.
    for (const Case& k : {Case{{1000, 550}, true, 550 * 0.32}, Case{{1000, 700}, false, 160},
                          Case{{500, 900}, false, 100}}) {
        open(k.size);
        EXPECT_EQ(screen->isCompactLandscape(), k.compact)
            << k.size.width() << "x" << k.size.height();
        EXPECT_NEAR(screen->keyboardStripHeight(), k.keyboard, 0.01);
        // The compact strip takes the place of both the HUD and the top bar, so exactly one of the
        // two arrangements is visible.
        EXPECT_EQ(screen->compactStrip()->isVisible(), k.compact);
        EXPECT_EQ(screen->hud()->isVisible(), !k.compact);
        EXPECT_EQ(screen->topBar()->isVisible(), !k.compact);
    }
}

TEST_F(TrainingScreenTest, HandsShowDuringDemonstrationsAndToggle) {
    practised(QStringLiteral("piece-1"));
    setScore(QStringLiteral("piece-1"));
    open();
    ASSERT_EQ(s().phase, TrainingPhase::demo);
    // The cast holds because deps() makes no other kind of hands layer.
    auto* hands = static_cast<FakeHands*>(screen->handsLayer());
    EXPECT_TRUE(screen->handsShowing());
    EXPECT_TRUE(hands->params.visible);
    EXPECT_FALSE(screen->keyboard()->isVisible());
    ASSERT_TRUE(hands->params.timeline);
    screen->handsToggle()->click();
    EXPECT_FALSE(screen->handsShowing());
    EXPECT_FALSE(hands->params.visible);
    EXPECT_TRUE(screen->keyboard()->isVisible());
    EXPECT_LT(hands->y(), -1000);  // parked, still mounted
    screen->handsToggle()->click();
    EXPECT_TRUE(hands->params.visible);
    // The toggle moves the same layer out of sight and back and does not build a new one.
    EXPECT_EQ(hands, screen->handsLayer());
    // The hands read the session's own timeline.
    const long long revision = c().demoRevision();
    // Waits for a change of revision, so the comparison below is made on a timeline the session
    // has just published and not on one left from opening.
    ASSERT_TRUE(advanceUntil([&] { return c().demoRevision() != revision; }));
    EXPECT_EQ(hands->params.timeline->revision(), c().demoRevision());
    EXPECT_EQ(hands->params.timeline->events().size(), c().demoTimeline().size());
    EXPECT_TRUE(hands->params.timeline->isPlaying());
}

// Being asked for and being shown are separate: the layer's visible parameter carries the request,
// while handsShowing() also needs the layer to be able to draw. The keyboard follows the second.
TEST_F(TrainingScreenTest, HandsThatCannotDrawLeaveTheKeysShown) {
    practised(QStringLiteral("piece-1"));
    setScore(QStringLiteral("piece-1"));
    open();
    ASSERT_EQ(s().phase, TrainingPhase::demo);
    auto* hands = static_cast<FakeHands*>(screen->handsLayer());
    hands->learnDrawing(false);
    // Still asked for, so the page goes on loading; the keys are not hidden for it.
    EXPECT_TRUE(hands->params.visible);
    EXPECT_FALSE(screen->handsShowing());
    EXPECT_TRUE(screen->keyboard()->isVisible());
    EXPECT_LT(hands->y(), -1000);
    hands->learnDrawing(true);
    EXPECT_TRUE(screen->handsShowing());
    EXPECT_FALSE(screen->keyboard()->isVisible());
}

// The sheet shows the chunk the coach names from the moment it is named,
// and again after the page has drawn its score anew.
TEST_F(TrainingScreenTest, TheSheetFollowsTheSessionsChunk) {
    practised(QStringLiteral("piece-1"));
    setScore(QStringLiteral("piece-1"));
    open();
    ASSERT_EQ(s().phase, TrainingPhase::demo);
    // Picks the cursor scripts out of what was sent to the page, afresh on each call.
    auto cursorCalls = [&] { return rig->page->evaluated.filter(QStringLiteral("setCursor")); };
    // Waits until the first section's demonstration is over, so the demo phase awaited after the
    // skip can only be the second section's.
    ASSERT_TRUE(advanceUntil([&] { return s().phase == TrainingPhase::capture; }));
    // The second chunk (one measure each) begins with its instruction, before
    // any of its notes sound.
    rig->page->evaluated.clear();
    c().skipChunk();
    ASSERT_TRUE(advanceUntil([&] { return s().phase == TrainingPhase::demo; }));
    // Measures count from 0, so the second section is measure 1, the first argument of the script
    // expected below.
    ASSERT_EQ(s().chunkMeasures, std::vector<int>{1});
    test::waitUntil([] { return false; }, 30);
    ASSERT_FALSE(cursorCalls().isEmpty()) << "the sheet was not moved with the instruction";
    EXPECT_EQ(cursorCalls().last().toStdString(), "setCursor(1, 0);");
    // The page draws its score again (a new size, a restarted page): it is
    // brought back to the chunk.
    rig->viewer->onScoreLoaded();
    test::waitUntil([] { return false; }, 30);
    // Cleared only after the first report has been dealt with, so a script found afterwards must
    // come from the load and the report that follow.
    rig->page->evaluated.clear();
    rig->viewer->loadScore(kXml);
    rig->viewer->onScoreLoaded();
    test::waitUntil([] { return false; }, 30);
    ASSERT_FALSE(cursorCalls().isEmpty());
    EXPECT_EQ(cursorCalls().last().toStdString(), "setCursor(1, 0);");
}

// Leaving the screen (Back, the close button, a tap beside the card) ends
// the session: its timers, its capture, its notes and the coach's voice.
TEST_F(TrainingScreenTest, LeavingTheScreenEndsTheSession) {
    // One case leaves while the session itself is busy, the other while it waits for the player;
    // each has different things to shut down.
    struct Case {
        const char* name;
        TrainingPhase phase;
    };
    for (const Case& k : {Case{"while the coach greets", TrainingPhase::demo},
                          Case{"during the player's turn", TrainingPhase::capture}}) {
        SCOPED_TRACE(k.name);
        make(fourMeasures());
        practised(QStringLiteral("piece-1"));
        setScore(QStringLiteral("piece-1"));
        test::LogCapture logs;
        open();
        ASSERT_TRUE(untilPhase(k.phase));
        if (k.phase == TrainingPhase::capture) {
            // Shows that the session really was listening, which gives the later count of 0
            // listeners its meaning.
            ASSERT_GE(rig->keyboard->listeners(), 1);
        }
        // Destroying the screen is the step under test; no stop is called on the session before
        // it.
        screen.reset();
        test::waitUntil([] { return false; }, 30);
        // The baselines are taken after the 30 ms pause, so what the shutdown itself writes or
        // sends is not counted against it.
        const int lines = int(logs.lines().size());
        const int synth = int(rig->rig.backend->calls.size());
        const int voices = int(rig->voicePlayed.size());
        EXPECT_EQ(rig->rig.clock->pendingTimers(), 0u);
        EXPECT_EQ(rig->keyboard->listeners(), 0);
        // Twenty seconds of session time would set off timers left behind; the synth calls, the
        // voice lines and the session's log lines must all stay where they were.
        rig->advance(20000);
        EXPECT_EQ(int(rig->rig.backend->calls.size()), synth);
        EXPECT_EQ(int(rig->voicePlayed.size()), voices);
        QStringList after = logs.lines().mid(lines);
        EXPECT_TRUE(after.filter(QStringLiteral("[TrainingSession]")).isEmpty())
            << after.join('\n').toStdString();
    }
}

TEST_F(TrainingScreenTest, MidiConnectionFollowsSetupChanges) {
    practised(QStringLiteral("piece-1"));
    setScore(QStringLiteral("piece-1"));
    open();
    EXPECT_GE(rig->keyboard->startCalls(), 1);
    EXPECT_FALSE(s().midiConnected);
    // The list holds the ids of the connected devices. An empty one means that the last device is
    // gone.
    rig->keyboard->setConnected({QStringLiteral("usb-1")});
    EXPECT_TRUE(s().midiConnected);
    rig->keyboard->setConnected({});
    EXPECT_FALSE(s().midiConnected);
}

TEST_F(TrainingScreenTest, ScreenKeysGoToTheSession) {
    practised(QStringLiteral("piece-1"));
    setScore(QStringLiteral("piece-1"));
    open();
    ASSERT_TRUE(untilPhase(TrainingPhase::capture));
    EXPECT_EQ(screen->keyboard()->keys().hint, (std::set<int>{}));  // performer: no hints
    // Asks the keyboard which key lies at its left edge, near the bottom. That it is 60, the first
    // note of the piece, makes the click below a right answer.
    const auto midi =
        TrainingKeyboard::_hitTest({1, screen->keyboard()->height() - 2.0},
                                   screen->keyboard()->size(), screen->keyboard()->layout());
    ASSERT_EQ(midi, 60);
    QTest::mouseClick(screen->keyboard(), Qt::LeftButton, {},
                      QPoint(1, screen->keyboard()->height() - 2));
    // One of the section's two notes is played, so the session stands at the second step.
    EXPECT_EQ(s().stepIndex, 1);
    EXPECT_TRUE(screen->keyboard()->keys().correct.count(60));
    EXPECT_TRUE(rig->rig.backend->calls.filter(QStringLiteral("on 60 v")).size() >= 1);
}

TEST_F(TrainingScreenTest, RollFollowsTheSession) {
    practised(QStringLiteral("piece-1"));
    setScore(QStringLiteral("piece-1"));
    open();
    auto* roll = qobject_cast<PianoRollMode*>(screen->roll());
    ASSERT_TRUE(roll);
    ASSERT_TRUE(untilPhase(TrainingPhase::capture));
    play(60);
    // Steps the roll by hand, so the comparison does not depend on when a frame timer fires.
    roll->stepFrame(1.0);
    EXPECT_NEAR(roll->rollState().time, c().absolutePositionSeconds(), 1e-6);
}

// Only idle and complete stop the roll. It keeps running through feedback and reveal, so it does
// not halt between sections.
TEST(RollSessionPhaseOf, TheRollRunsFromTheDemonstrationUntilCompletion) {
    const std::pair<TrainingPhase, RollSessionPhase> table[]{
        {TrainingPhase::idle, RollSessionPhase::stopped},
        {TrainingPhase::demo, RollSessionPhase::running},
        {TrainingPhase::countIn, RollSessionPhase::running},
        {TrainingPhase::capture, RollSessionPhase::running},
        {TrainingPhase::feedbackPass, RollSessionPhase::running},
        {TrainingPhase::feedbackFail, RollSessionPhase::running},
        {TrainingPhase::reveal, RollSessionPhase::running},
        {TrainingPhase::complete, RollSessionPhase::stopped},
    };
    for (const auto& [phase, roll] : table)
        EXPECT_EQ(rollSessionPhase(phase), roll) << enumText(phase).toStdString();
}

TEST_F(TrainingScreenTest, CompletionViewForAnOrdinaryPiece) {
    practised(QStringLiteral("piece-1"));
    setScore(QStringLiteral("piece-1"));
    // Set before open(), and expected again as the player's row on the leaderboard.
    player = QStringLiteral("Guest");
    open();
    while (s().phase != TrainingPhase::complete) c().skipChunk();
    // Skipping the sections changes the phase at once; the event loop gets a turn before the body
    // is read.
    QCoreApplication::processEvents();
    ASSERT_EQ(screen->body(), TrainingScreen::Body::complete);
    CompleteView* view = screen->completeView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->title()->text(), QStringLiteral("Piece complete!"));
    EXPECT_EQ(view->primaryButton()->text(), QStringLiteral("Practice again"));
    EXPECT_EQ(view->secondaryButton()->text(), QStringLiteral("Done"));
    // Four sections with up to three stars each make 12, and skipped sections earn none.
    EXPECT_EQ(view->starsTile()->text(), QStringLiteral("⭐ 0/12"));
    ASSERT_TRUE(test::waitUntil([&] { return view->climb()->risen(); }));
    EXPECT_EQ(view->climb()->shown().back().row.displayName, QStringLiteral("Guest"));
    view->secondaryButton()->click();
    EXPECT_EQ(closes, 1);
    // Usable after Done because the close callback only counts. Practising again goes back to the
    // first section without the setup card.
    view->primaryButton()->click();
    EXPECT_EQ(s().phase, TrainingPhase::demo);
    EXPECT_EQ(s().chunkIndex, 0);
}

// Covers the two ends of Continue that load nothing new: no lesson is left, or the next one cannot
// be fetched.
TEST_F(TrainingScreenTest, AcademyContinue) {
    AcademyCurriculum curriculum;
    AcademySection one, two;
    AcademyNode a, b, last;
    a.id = QStringLiteral("1-1");
    b.id = QStringLiteral("1-2");
    // The slash and the space are there to be encoded: the request must carry them as %2F and %20,
    // or the path would not survive as one query value.
    b.gcsPath = QStringLiteral("academy/1-2 score.mxl");
    last.id = QStringLiteral("2-1");
    one.nodes = {a, b};
    two.nodes = {last};
    curriculum.sections = {one, two};

    // The last lesson of the last section closes the screen.
    rig->academy.curriculum = curriculum;
    setScore(QStringLiteral("academy:2-1"));
    open();
    while (s().phase != TrainingPhase::complete) c().skipChunk();
    QCoreApplication::processEvents();
    ASSERT_TRUE(screen->completeView());
    EXPECT_EQ(screen->completeView()->title()->text(), QStringLiteral("Well done!"));
    EXPECT_EQ(screen->completeView()->primaryButton()->text(), QStringLiteral("Continue"));
    // The handler is run directly and not through the button, so the test goes on only once its
    // task has finished.
    run(screen->_handleAcademyContinue());
    EXPECT_EQ(closes, 1);

    // A server that turns the download away leaves the error view.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            // Answers on the first data that arrives, whatever was asked; the requested URL is
            // checked through the fetched list instead.
            socket->readAll();
            socket->write(
                "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: "
                "close\r\n\r\n");
            // Qt sends what is still waiting to be written before it closes the connection, so the
            // reply above is not cut off.
            socket->disconnectFromHost();
        });
    });
    // The system picks the port, so the base URL can be put together only once the server listens.
    apiBase = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    setScore(QStringLiteral("academy:1-1"));
    open();
    while (s().phase != TrainingPhase::complete) c().skipChunk();
    QCoreApplication::processEvents();
    // Starts after the session was skipped through, so the captured lines belong to the Continue
    // step.
    test::LogCapture logs;
    run(screen->_handleAcademyContinue());
    // Exactly one request in the whole test: finishing the last lesson fetched nothing, and the
    // refused download is not tried again.
    ASSERT_EQ(fetched.size(), 1);
    EXPECT_EQ(fetched[0],
              apiBase + QStringLiteral("/api/v1/scores/download?path=academy%2F1-2%20score.mxl"));
    EXPECT_EQ(screen->body(), TrainingScreen::Body::error);
    EXPECT_TRUE(screen->errorText()->startsWith(QStringLiteral("Failed to load next lesson: ")))
        << screen->errorText()->toStdString();
    EXPECT_TRUE(logs.contains(QStringLiteral("[Academy] Failed to load next lesson: ")));
    // A failed download must leave nothing behind in the cache.
    EXPECT_TRUE(cached.isEmpty());
}

TEST_F(TrainingScreenTest, AcademyContinueLoadsTheNextLessonOnTheSameScreen) {
    AcademyCurriculum curriculum;
    AcademySection one;
    AcademyNode a, b;
    a.id = QStringLiteral("1-1");
    b.id = QStringLiteral("1-2");
    b.title = QStringLiteral("Second");
    b.gcsPath = QStringLiteral("p");
    one.nodes = {a, b};
    curriculum.sections = {one};
    // Assigned before open(), because the lesson's title and its successor are looked up there.
    rig->academy.curriculum = curriculum;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // Contains no notes, like kXml; the next lesson is played from the rig's rows too.
    const QByteArray body =
        ("<score-partwise version=\"3.1\"><sound tempo=\"120\"/><!-- next --></score-partwise>");
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, body] {
            socket->readAll();
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nConnection: "
                "close\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    });
    apiBase = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    setScore(QStringLiteral("academy:1-1"));
    open();
    while (s().phase != TrainingPhase::complete) c().skipChunk();
    QCoreApplication::processEvents();
    run(screen->_handleAcademyContinue());
    // The next lesson is cached under the same id that the score notifier holds afterwards, so
    // both name the piece alike.
    EXPECT_EQ(cached, QStringList{QStringLiteral("academy:1-2")});
    EXPECT_EQ(scores->state().result->id, QStringLiteral("academy:1-2"));
    EXPECT_EQ(screen->title(), QStringLiteral("Second"));
    // The new lesson starts straight away, with no setup card, and the screen that finished the
    // first one is still open.
    EXPECT_EQ(s().phase, TrainingPhase::demo);
    EXPECT_EQ(closes, 0);
}

// The practice keyboard's notes, a wrong one among them, go through the MIDI
// source to the end of the piece on the real playback notifier.
TEST_F(TrainingScreenTest, EndToEndSessionPlayedOnTheVirtualKeyboard) {
    setPref(QStringLiteral("training_goal_tier"), QStringLiteral("casual"));
    // A streak of 2 whose last day is yesterday by the rig's practice clock, not the computer's,
    // so practising now carries it on to 3. An older day would leave a gap.
    setPref(QStringLiteral("training_streak"),
            QVariantMap{{QStringLiteral("count"), 2},
                        {QStringLiteral("lastDay"),
                         TrainingStore::dayKey(rig->practiceClock->now().date().addDays(-1))},
                        {QStringLiteral("freezes"), 0}});
    scans = {{{QStringLiteral("id"), QStringLiteral("piece-1")},
              {QStringLiteral("title"), QStringLiteral("Etude")}}};
    setScore(QStringLiteral("piece-1"));
    open();
    ASSERT_TRUE(screen->isSetupVisible());
    rig->setMuted(true);
    // Copied before the mode card is clicked, so it holds the mode from before the click.
    TrainingSettings settings = screen->settings();
    settings.measuresPerChunk = 1;
    screen->setupView()->modeCard(TrainingMode::amateur)->click();
    // One measure a section, through the store as the options sheet would.
    run(rig->store->saveSettings(QStringLiteral("piece-1"), settings));
    // Writes through the const accessor into the open screen. The whole copy is assigned, so its
    // mode replaces the one the card has just set.
    const_cast<TrainingSettings&>(screen->settings()) = settings;
    QStringList phases;
    QObject::connect(screen->controller(), &NotifierBase::changed, [&] {
        const QString p = enumName(s().phase);
        // The notifier also reports changes that leave the phase alone, so repeats in a row are
        // dropped and the list holds transitions only.
        if (phases.isEmpty() || phases.last() != p) phases << p;
    });
    screen->setupView()->startButton()->click();
    int chunk = 0;
    while (s().phase != TrainingPhase::complete) {
        // Completion has to end the wait as well, since no capture follows the last section.
        ASSERT_TRUE(advanceUntil([&] {
            return s().phase == TrainingPhase::capture || s().phase == TrainingPhase::complete;
        }));
        if (s().phase != TrainingPhase::capture) break;
        // Each section is a single measure, so its number gives the pitches: measure 2 wants 64
        // and 68.
        const int m = s().chunkMeasures.front();
        // Lies outside the piece, whose notes run from 60 to 70, and is sent before the right
        // ones.
        if (chunk == 1) play(30);  // one wrong note
        play(60 + 2 * m);
        play(64 + 2 * m);
        ++chunk;
        // Waits until the section has been credited before looking for the next capture, so its
        // notes are not sent twice.
        ASSERT_TRUE(test::waitUntil([&] { return s().chunksToday == chunk; }));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(chunk, 4);
    // Four rounds of demonstration, capture and pass. The second has no failed or repeated
    // attempt: a wrong note costs points but does not stop the section.
    EXPECT_EQ(phases, (QStringList{"idle", "demo", "capture", "feedbackPass", "demo", "capture",
                                   "feedbackPass", "demo", "capture", "feedbackPass", "demo",
                                   "capture", "feedbackPass", "complete"}));
    // Each demonstration sounded its two notes once.
    EXPECT_EQ(rig->notesOn(), (QStringList{"on 60", "on 64", "on 62", "on 66", "on 64", "on 68",
                                           "on 66", "on 70"}));
    rig->settle();
    // 30 XP a clean first attempt; the wrong note costs the bonus and a star: 10 + 5.
    EXPECT_EQ(rig->store->totalXp(), 30 + 15 + 30 + 30);
    EXPECT_EQ(rig->store->chunksToday(rig->practiceClock->now().date()), 4);
    EXPECT_EQ(rig->store->streak().count, 3);
    EXPECT_TRUE(rig->store->getPieceProgress(QStringLiteral("piece-1"))
                    .value(QStringLiteral("completed"))
                    .toBool());
    ASSERT_TRUE(screen->completeView());
    screen->completeView()->shareButton()->click();
    ASSERT_EQ(copied.size(), 1);
    // The 105 XP is the sum checked above, 30 + 15 + 30 + 30. Two of the 12 stars are missing, and
    // the second section is the only one with a wrong note.
    EXPECT_EQ(copied[0],
              QStringLiteral(
                  "I just completed training \"Etude\" on Melodrift! I earned ⭐ 10/12 stars, "
                  "🔥 +105 XP, and kept my streak going at 3 days! Join me on the leaderboard! "));
    ASSERT_TRUE(SnackBar::current(screen->window()));
}

// Builds the sheet without a screen, to tell its two ways out apart: the voice callback fires as
// soon as a chip is clicked, the settings callback only on Apply.
TEST_F(TrainingScreenTest, OptionsSheetStoresAVoiceAtOnceAndAppliesSettings) {
    std::optional<TrainingSettings> applied;
    QStringList stored;
    OptionsSheet sheet(
        TrainingSettings{}, QStringLiteral("maestro"), [&](QString id) { stored << id; },
        [&](TrainingSettings s) { applied = s; });
    sheet.chip(QStringLiteral("Coach voice"), QStringLiteral("Lotte"))->click();
    // The chip shows a name while the callback carries the character's id, here "serious" for
    // Lotte.
    EXPECT_EQ(stored, QStringList{QStringLiteral("serious")});
    EXPECT_EQ(sheet.mascot()->characterId(), QStringLiteral("serious"));
    EXPECT_FALSE(applied);  // dismissing now would keep only the stored voice
    EXPECT_FALSE(sheet.maestroNote()->isVisibleTo(&sheet));
    sheet.chip(QStringLiteral("Mode"), QStringLiteral("Maestro"))->click();
    EXPECT_TRUE(sheet.maestroNote()->isVisibleTo(&sheet));
    sheet.chip(QStringLiteral("Section size (measures)"), QStringLiteral("Auto"))->click();
    sheet.applyButton()->click();
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->mode, TrainingMode::maestro);
    // Auto is stored as 0 measures.
    EXPECT_EQ(applied->measuresPerChunk, 0);
    EXPECT_EQ(applied->voiceCharacterId, QStringLiteral("serious"));
    // A new voice can be taken up by the running session, while a new choice of hand changes which
    // notes are practised and so its sections.
    EXPECT_FALSE(settingsReshapeSession(
        TrainingSettings{},
        TrainingSettings{}.copyWith({.voiceCharacterId = QStringLiteral("serious")})));
    EXPECT_TRUE(settingsReshapeSession(TrainingSettings{},
                                       TrainingSettings{}.copyWith({.hand = HandScope::left})));
}

TEST_F(TrainingScreenTest, SetupCardMascotFollowsTheVoiceChosenInTheSheet) {
    setScore(QStringLiteral("piece-1"));
    open();
    ASSERT_TRUE(screen->setupView());
    EXPECT_EQ(screen->setupView()->mascot()->characterId(), QStringLiteral("maestro"));
    // Not awaited, because the test has to act while the sheet is still open.
    fireAndForget(screen->_openSettingsSheet(), "test");
    OptionsSheet* sheet = nullptr;
    // The sheet appears some time after the call, so the search is repeated until a visible one is
    // found.
    ASSERT_TRUE(test::waitUntil([&] {
        sheet = screen->window()->findChild<OptionsSheet*>();
        return sheet && sheet->isVisible();
    }));
    sheet->chip(QStringLiteral("Coach voice"), QStringLiteral("Lotte"))->click();
    EXPECT_EQ(screen->setupView()->mascot()->characterId(), QStringLiteral("serious"));
    // Dismissed with a click beside it: the stored voice stays on the card,
    // the screen's settings keep theirs.
    QWidget* barrier = screen->childAt(QPoint(3, 3));
    ASSERT_NE(barrier, nullptr);
    QTest::mouseClick(barrier, Qt::LeftButton, {}, barrier->mapFrom(screen.get(), QPoint(3, 3)));
    const QPointer<OptionsSheet> shown(sheet);
    // Dismissal may hide the sheet or delete it; the guarded pointer is null in the second case.
    ASSERT_TRUE(test::waitUntil([&] { return !shown || !shown->isVisible(); }));
    EXPECT_EQ(screen->setupView()->mascot()->characterId(), QStringLiteral("serious"));
    EXPECT_EQ(rig->voice->characterId(), QStringLiteral("serious"));
    // Apply was not pressed, so the voice counts as stored for the coach but not as a change to
    // this screen's settings.
    EXPECT_EQ(screen->settings().voiceCharacterId, QStringLiteral("maestro"));
}

TEST_F(TrainingScreenTest, OptionChipsWrapOnANarrowSheet) {
    QWidget frame;
    // Empty callbacks will do, since no chip is clicked here. The frame owns the sheet.
    auto* sheet = new OptionsSheet(TrainingSettings{}, QStringLiteral("maestro"), {}, {}, &frame);
    QList<QPushButton*> modes;
    for (const char* name : {"Amateur", "Performer", "Maestro"})
        modes << sheet->chip(QStringLiteral("Mode"), QString::fromLatin1(name));
    for (QPushButton* chip : modes) ASSERT_NE(chip, nullptr);
    frame.show();
    QApplication::processEvents();
    // Room for two chips and half the third beside the sheet's 20 px margins.
    const int narrow = 40 + modes[0]->sizeHint().width() + 8 + modes[1]->sizeHint().width() + 8 +
                       modes[2]->sizeHint().width() / 2;
    frame.resize(narrow, 900);
    // The frame has no layout, so resizing it does not resize the sheet; both are set by hand.
    sheet->setGeometry(0, 0, narrow, 900);
    QApplication::processEvents();
    for (QPushButton* chip : modes) {
        // QRect::right() is the last column inside the rectangle, x + width - 1, so a chip that
        // just fits ends at narrow - 1.
        EXPECT_LE(chip->geometry().right(), narrow - 1) << chip->text().toStdString();
        EXPECT_GE(chip->x(), 0);
    }
    // They no longer fit on one row: the last one starts a new row, 8 below.
    EXPECT_EQ(modes[0]->y(), modes[1]->y());
    // bottom() is likewise the last row inside the chip, so a gap of 8 puts the next row at
    // bottom() + 9, which meets this bound.
    EXPECT_GE(modes[2]->y(), modes[0]->geometry().bottom() + 8);
    EXPECT_EQ(modes[2]->x(), modes[0]->x());
    // The groups below make room for the extra row.
    QPushButton* hand = sheet->chip(QStringLiteral("Hands"), QStringLiteral("Left"));
    // Checks that the height grew with the wrapped row; otherwise the Hands chips would lie over
    // the third mode chip.
    EXPECT_GT(hand->y(), modes[2]->geometry().bottom());
    // A wide sheet keeps them on one row.
    sheet->setGeometry(0, 0, 600, 900);
    QApplication::processEvents();
    EXPECT_EQ(modes[2]->y(), modes[0]->y());
}

}  // namespace
}  // namespace md
