/*
 * Drives a PianoRollMode widget by hand: a test rig supplies the score and a clock that is
 * advanced explicitly, stepFrame() runs a single frame, and the results are read from rollState(),
 * widget geometry or painted pixels. The hands overlay is replaced by a fake that records the
 * parameters it is sent and can claim that it is unable to draw. Between them the tests pin down
 * how activity, size, compact mode, the hands toggle, playback and a running session decide what
 * the roll shows.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "features/playback/playback_fixture.h"
#include "features/score_viewer/widgets/hands_toggle.h"
#include "features/score_viewer/widgets/piano_roll_mode.h"
#include "features/score_viewer/widgets/piano_roll_painter.h"
#include "support/test_support.h"

namespace md {
namespace {

// Stands in for the hands overlay. The last element of params is the state most recently sent by
// the roll, and draws can be flipped during a test.
class FakeHands : public HandsLayer {
public:
    using HandsLayer::HandsLayer;
    void setParams(const HandsOverlayParams& p) override { params.push_back(p); }
    bool drawsHands() const override { return draws; }
    std::vector<HandsOverlayParams> params;
    bool draws = true;
};

// Samples a point 20 px above the bottom edge, inside the 108 px strip that starts at row 392. A
// dark result means background, a bright one an ivory key.
QColor stripPixel(PianoRollMode& roll) {
    QImage image(700, 500, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    roll.paintInto(p, QSizeF(700, 500));
    p.end();
    return image.pixelColor(10, 480);
}

// Member order matters: roll is declared last and so destroyed first, while the playback it points
// to and the fields its callbacks write are still there. The callbacks capture this, so a RollRig
// has to stay where it was built.
struct RollRig {
    // 60 and 48 start together, one for each hand as told by the last field, and 67 follows later.
    test::Rig rig{{{1, 1, 60, 0, 0}, {1, 1, 48, 0, 1}, {3, 1, 67, 1, 0}}};
    FakeHands* hands = nullptr;
    int madeHands = 0;
    std::vector<bool> toggles;
    std::unique_ptr<PianoRollMode> roll;

    explicit RollRig(bool compact = false, bool withHands = true) {
        rig.load();
        PianoRollModeDeps d;
        d.playback = &rig.n();
        if (withHands)
            d.makeHands = [this](QWidget* parent, const HandsOverlayParams&) -> HandsLayer* {
                ++madeHands;
                // Created under the parent it is given, as Qt widgets usually are; the hands
                // pointer here only observes it.
                hands = new FakeHands(parent);
                return hands;
            };
        d.logHandsToggled = [this](bool on) { toggles.push_back(on); };
        d.windowHeight = [] { return 800.0; };
        roll = std::make_unique<PianoRollMode>(std::move(d));
        roll->resize(700, 500);
        roll->show();
        // The flag after the accent makes the roll active. The final 600 is the height of the
        // surrounding area, from which the strip is sized, not the widget's own 500.
        roll->configure(RollSlotConfig{QColor(0xF3, 0xC9, 0x69), true, compact, 600});
    }
};

TEST(PianoRollMode, TicksOnlyWhileActive) {
    RollRig r;
    EXPECT_TRUE(r.roll->isTicking());
    r.roll->configure(RollSlotConfig{QColor(0xF3, 0xC9, 0x69), false, false, 600});
    EXPECT_FALSE(r.roll->isTicking());
    r.roll->configure(RollSlotConfig{QColor(0xF3, 0xC9, 0x69), true, false, 600});
    EXPECT_TRUE(r.roll->isTicking());
}

TEST(PianoRollMode, LayoutFollowsWidthAndKeyboardHeightTheViewport) {
    RollRig r;
    EXPECT_EQ(r.roll->rollState().layout, (KbLayout{4, 36}));
    // 600 * 0.18 = 108 px, which puts the hit line of the 500 px widget at 392.
    EXPECT_DOUBLE_EQ(r.roll->keyboardHeight(), 600 * 0.18);
    EXPECT_DOUBLE_EQ(r.roll->hitLineY(), 500 - 108);
    r.roll->resize(1920, 500);
    EXPECT_EQ(r.roll->rollState().layout, (KbLayout{8, 12}));
    // An explicit range overrides the width. 72 is the C that opens the next octave, so 60 to 72
    // takes two octaves from 60.
    r.roll->setRange(60, 72);
    EXPECT_EQ(r.roll->rollState().layout, (KbLayout{2, 60}));
}

TEST(PianoRollMode, HandsToggleHidesTheOverlayButKeepsItAndTheHitLine) {
    RollRig r;
    ASSERT_EQ(r.madeHands, 1);
    ASSERT_TRUE(r.roll->handsToggle());
    // The overlay starts 60 px below the top and reaches the bottom edge, 60 + 440 = 500.
    EXPECT_EQ(r.hands->geometry(), QRect(0, 60, 700, 440));
    EXPECT_TRUE(r.hands->params.back().visible);
    EXPECT_EQ(r.hands->params.back().keyboardHeight, 108);
    EXPECT_EQ(r.hands->params.back().areaHeight, 500);
    const double hitLine = r.roll->hitLineY();

    QTest::mouseClick(r.roll->handsToggle(), Qt::LeftButton);
    EXPECT_FALSE(r.roll->handsOn());
    EXPECT_EQ(r.toggles, std::vector<bool>{false});
    EXPECT_EQ(r.madeHands, 1);
    // Switched off, the layer is moved far above the widget instead of being destroyed, so
    // switching it on again needs no second one.
    EXPECT_EQ(r.hands->y(), 60 - 9999);
    EXPECT_FALSE(r.hands->params.back().visible);
    // The keyboard strip takes the place of the hands at the same height, so falling notes keep
    // their target.
    EXPECT_DOUBLE_EQ(r.roll->hitLineY(), hitLine);

    // The direct call takes the same route as the click, including the log entry.
    r.roll->toggleHands();
    EXPECT_EQ(r.toggles, (std::vector<bool>{false, true}));
    EXPECT_EQ(r.hands->y(), 60);
    EXPECT_EQ(r.madeHands, 1);

    // A hidden roll hides its hands too.
    r.roll->configure(RollSlotConfig{QColor(0xF3, 0xC9, 0x69), false, false, 600});
    EXPECT_FALSE(r.hands->params.back().visible);
}

// The first frame at a new size made the background, glow and columns
// afresh, in the frame the view mode's click draws.
TEST(PianoRollMode, ItsFramesAreReadyForTheSizeItHasAloneInTheArea) {
    RollRig r;  // 500 high beside the page, in an area 600 high
    r.roll->grab();
    // The counter is shared by all painters in the process, so only its growth means anything.
    const long long before = PianoRollPainter::staticLayersDrawn();
    // Preparation starts on its own after a delay; the extra 5 seconds leave room for a slow
    // machine.
    ASSERT_TRUE(test::waitUntil([&] { return PianoRollPainter::staticLayersDrawn() > before; },
                                PianoRollMode::kPrepareDelayMs + 5000));
    const long long made = PianoRollPainter::staticLayersDrawn();
    r.roll->resize(700, 600);  // the roll view
    r.roll->grab();
    r.roll->resize(700, 500);  // beside the page again
    r.roll->grab();
    // Neither resize drew a static layer afresh: the 600 px set was prepared ahead and the 500 px
    // set was still kept.
    EXPECT_EQ(PianoRollPainter::staticLayersDrawn(), made);
}

TEST(PianoRollMode, CompactHasNoHandsNoToggleAndTheHitLineAtTheBottom) {
    RollRig r(true);
    EXPECT_EQ(r.madeHands, 0);
    EXPECT_FALSE(r.roll->handsToggle());
    EXPECT_DOUBLE_EQ(r.roll->hitLineY(), 500);
    r.rig.n().play();
    // The first notes start at 1 s, so 1.1 s is just past their onset and the hit has thrown its
    // particles.
    r.rig.clock->advance(1100);
    r.roll->stepFrame(0);
    ASSERT_FALSE(r.roll->rollState().particles.empty());
    EXPECT_DOUBLE_EQ(r.roll->rollState().particles.back().y, 500);
}

TEST(PianoRollMode, KeyboardStripOnlyWhileTheHandsAreOff) {
    RollRig r;
    r.roll->stepFrame(0);
    QImage on(700, 500, QImage::Format_ARGB32_Premultiplied);
    QPainter p1(&on);
    r.roll->paintInto(p1, QSizeF(700, 500));
    p1.end();
    r.roll->toggleHands();
    QImage off(700, 500, QImage::Format_ARGB32_Premultiplied);
    QPainter p2(&off);
    r.roll->paintInto(p2, QSizeF(700, 500));
    p2.end();
    // Inside the strip: dark background with the hands on, ivory keys without.
    EXPECT_LT(on.pixelColor(10, 480).red(), 60);
    EXPECT_GT(off.pixelColor(10, 480).red(), 200);
}

TEST(PianoRollMode, HandsThatCannotBeDrawnLeaveTheKeyboardStrip) {
    RollRig r;
    r.roll->stepFrame(0);
    ASSERT_TRUE(r.roll->handsOn());
    EXPECT_LT(stripPixel(*r.roll).red(), 60);
    const double hitLine = r.roll->hitLineY();
    r.hands->draws = false;  // the page found no WebGL
    // Flipping draws alone tells the roll nothing; it learns of the change through this callback,
    // which it must have installed, as calling an empty std::function throws.
    ASSERT_TRUE(r.hands->drawingChanged);
    r.hands->drawingChanged();
    // The user's choice stays on; only the ability to draw has gone, and the strip fills the gap.
    EXPECT_TRUE(r.roll->handsOn());
    EXPECT_GT(stripPixel(*r.roll).red(), 200);
    EXPECT_DOUBLE_EQ(r.roll->hitLineY(), hitLine);
}

TEST(PianoRollMode, FollowsTranspositionAndTempoOfPlayback) {
    RollRig r;
    r.rig.n().setSemitone(2);
    r.rig.n().setBpm(60);  // the note at 1 s now starts at 2 s
    r.rig.n().play();
    // At the old tempo the notes would already sound at 1.5 s, so an empty key map shows that the
    // new tempo counts.
    r.rig.clock->advance(1500);
    r.roll->stepFrame(0);
    EXPECT_TRUE(r.roll->rollState().keyColors.empty());
    // 1.5 + 0.6 = 2.1 s is just past the new onset, and two semitones up turn 60 and 48 into 62
    // and 50.
    r.rig.clock->advance(600);
    r.roll->stepFrame(0.016);
    const KeyColors& lit = r.roll->rollState().keyColors;
    EXPECT_TRUE(lit.contains(62));
    EXPECT_TRUE(lit.contains(50));
    EXPECT_FALSE(lit.contains(60));
    EXPECT_EQ(lit.at(62), 0xFFF3C969u);
    EXPECT_EQ(lit.at(50), kRollLeftHand);
}

TEST(PianoRollMode, RepaintsOnlyWhenSomethingMoved) {
    RollRig r;
    r.roll->stepFrame(0);
    const long long first = r.roll->repaintCount();
    r.roll->stepFrame(0.016);
    EXPECT_EQ(r.roll->repaintCount(), first);  // stopped at the start, nothing alive
    r.rig.n().play();
    r.rig.clock->advance(1000);
    r.roll->stepFrame(0.032);
    EXPECT_GT(r.roll->repaintCount(), first);
}

// An opened score's notes arrive just before the window's first paint; that
// paint shows them, not an empty roll that fills at the next tick.
TEST(PianoRollMode, NotesThatArriveBeforeATickAreInTheNextPaint) {
    test::Rig rig{{{1, 1, 60, 0, 0}, {3, 1, 67, 1, 0}}};
    PianoRollModeDeps d;
    d.playback = &rig.n();
    d.windowHeight = [] { return 800.0; };
    PianoRollMode roll(std::move(d));
    roll.resize(700, 500);
    roll.show();
    const QColor accent(0xF3, 0xC9, 0x69);
    // Inactive at first, so that the reference image is taken without notes.
    roll.configure(RollSlotConfig{accent, false, false, 600});
    const QImage empty = roll.grab().toImage();
    rig.load();
    roll.configure(RollSlotConfig{accent, true, false, 600});  // ticking, no tick yet
    // No stepFrame() comes before this grab, so the paint itself has to pick up the two notes.
    const QImage first = roll.grab().toImage();
    EXPECT_EQ(roll.rollState().notes.size(), 2u);
    EXPECT_NE(first, empty);
}

TEST(PianoRollMode, RunningSessionDrivesTheClock) {
    RollRig r;
    RollSessionPhase phase = RollSessionPhase::running;
    // Playback was never started, so a time of 3.5 can only come from the session.
    r.roll->setSessionSource(RollSessionSource{[&phase] { return phase; }, [] { return 3.5; }});
    r.roll->stepFrame(0);
    EXPECT_DOUBLE_EQ(r.roll->rollState().time, 3.5);
    EXPECT_TRUE(r.roll->rollState().keyColors.contains(67));
    phase = RollSessionPhase::stopped;
    r.roll->stepFrame(0.016);
    // Once the session has stopped, its 3.5 s no longer counts and the roll is back at the start.
    EXPECT_DOUBLE_EQ(r.roll->rollState().time, 0);
}

TEST(PianoRollMode, WithoutAHandsFactoryThereIsNoToggle) {
    RollRig r(false, false);
    EXPECT_FALSE(r.roll->handsToggle());
    EXPECT_FALSE(r.roll->handsLayer());
}

}  // namespace
}  // namespace md
