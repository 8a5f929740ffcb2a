/*
 * Tests the stage piano's screen from input to sound: pointers, touches, keys and MIDI packets go
 * in, and the calls reaching a fake synthesiser come out. PianoScreenTest opens a landscape screen
 * and empties the call list, so a test sees only the calls it causes; take() reads and clears that
 * list, which makes the order of the checks matter. The last two tests build their own screen to
 * cover the route and the analytics, both of which go through singletons that must be restored
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPointingDevice>
#include <QStackedWidget>
#include <QTest>

#include "core/analytics.h"
#include "features/piano_mode/screens/piano_mode_screen.h"
#include "features/playback/midi_input/midi_input_service.h"
#include "piano_fixture.h"
#include "routing/app_router.h"
#include "routing/shell_view.h"
#include "shell/responsive_shell.h"
#include "support/test_support.h"

namespace md {
namespace {

// Drops the velocity, so "on 60 115" becomes "on 60"; "off 60" and "all" pass unchanged.
QStringList ons(const QStringList& calls) {
    QStringList out;
    for (const QString& c : calls) out << c.section(QLatin1Char(' '), 0, 1);
    return out;
}

// The screen keeps using the synth and the input service, so it is declared last: members are
// destroyed in reverse order and the screen goes first.
class PianoScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        devices->list = {{"usb", "USB Keys", "ALSA", false}};
        screen = std::make_unique<PianoModeScreen>(
            synth.service, input, [this] { ++exits; }, nullptr, [] { return 0.5; });
        screen->resize(1280, 720);
        screen->show();
        // Opening selects the first voice as "patch 0" some time after show(); it is waited for
        // and then removed, or it would turn up in a test's expected calls.
        test::waitUntil([&] { return synth.calls().contains("patch 0"); }, 1000);
        synth.take();
    }
    std::shared_ptr<test::FakeDevices> devices = std::make_shared<test::FakeDevices>();
    MidiInputService input{devices, 100};
    test::FakeSynth synth;
    int exits = 0;
    std::unique_ptr<PianoModeScreen> screen;
};

TEST_F(PianoScreenTest, OpensWithTheVoiceAndConnectsWiredDevices) {
    // No one taps a device here: the screen connects the wired keyboard by itself.
    EXPECT_TRUE(test::waitUntil([&] { return input.connectedIds().contains("usb"); }));
    EXPECT_FALSE(screen->screenLayout().turned);
    EXPECT_TRUE(screen->screenLayout().framed);
    EXPECT_EQ(screen->keyboard().octaves, 5) << "1280 wide leaves about 1140 for the keys";
}

TEST_F(PianoScreenTest, MidiFromTheServicePlaysAndLights) {
    // 0x90 is note-on for the first channel, 0x3c is 60 and 0x64 is 100.
    devices->send(QByteArray::fromHex("903c64"));  // note-on 60, velocity 100
    ASSERT_TRUE(test::waitUntil([&] { return !synth.calls().isEmpty(); }));
    EXPECT_EQ(ons(synth.take()), QStringList{"on 60"});
    EXPECT_TRUE(screen->piano().heldMidiNotes().contains(60));
    // 0x80 is the matching note-off for note 60.
    devices->send(QByteArray::fromHex("803c00"));
    ASSERT_TRUE(test::waitUntil([&] { return !synth.calls().isEmpty(); }));
    EXPECT_EQ(synth.take(), QStringList{"off 60"});
}

TEST_F(PianoScreenTest, DraggingAPointerPlaysEachKeyInTurn) {
    screen->resize(700, 400);  // narrow but landscape: 3 octaves, not turned
    QApplication::processEvents();
    ASSERT_EQ(screen->keyboard().octaves, 3);
    const QRectF b0 = screen->keyRect("b0");
    const QPointF w0 = screen->keyCentre("w0"), w1 = screen->keyCentre("w1");
    screen->pointerDown(-1, w0);
    // 5 px below its top edge the point is on the black key, which lies between w0 and w1 and
    // reaches only part of the way down.
    screen->pointerMove(-1, QPointF(b0.center().x(), b0.top() + 5));
    screen->pointerMove(-1, w1);
    screen->pointerUp(-1, w1);
    // Each key is released before the next one sounds, so a drag never holds two notes: 48, then
    // 49, then 50.
    EXPECT_EQ(ons(synth.take()),
              (QStringList{"on 48", "off 48", "on 49", "off 49", "on 50", "off 50"}));
}

TEST_F(PianoScreenTest, SeveralTouchesHoldSeveralKeys) {
    QPointingDevice* touch = QTest::createTouchDevice();
    const QPoint a = screen->keyCentre("w0").toPoint(), b = screen->keyCentre("w2").toPoint();
    QTest::touchEvent(screen.get(), touch).press(1, a);
    // The first finger is sent again as stationary, because a touch event carries all the points
    // that are down. The event goes out when the temporary sequence ends with the statement.
    QTest::touchEvent(screen.get(), touch).stationary(1).press(2, b);
    EXPECT_EQ(screen->piano().pressedKeys().size(), 2u);
    QTest::touchEvent(screen.get(), touch).release(1, a).stationary(2);
    EXPECT_EQ(screen->piano().pressedKeys().size(), 1u);
    QTest::touchEvent(screen.get(), touch).release(2, b);
    EXPECT_TRUE(screen->piano().pressedKeys().empty());
    const int first = screen->piano().midiForKey("w0"), third = screen->piano().midiForKey("w2");
    EXPECT_EQ(
        ons(synth.take()),
        (QStringList{QStringLiteral("on %1").arg(first), QStringLiteral("on %1").arg(third),
                     QStringLiteral("off %1").arg(first), QStringLiteral("off %1").arg(third)}));
}

// A narrow portrait window shows the piano turned by a quarter, so 400 x 800 is laid out as 800 x
// 400, and input has to be mapped back through the same turn.
TEST_F(PianoScreenTest, NarrowPortraitTurnsAndInputFollowsTheTurn) {
    screen->resize(400, 800);
    QApplication::processEvents();
    const StageScreenLayout& l = screen->screenLayout();
    ASSERT_TRUE(l.turned);
    EXPECT_EQ(l.laidOut, QSizeF(800, 400));
    EXPECT_TRUE(l.framed) << "laid out 800 wide";
    // A key's centre lands on the window where the turn puts it, and a
    // press there plays that key.
    const QRectF r = screen->keyRect("w0");
    // Near the bottom edge only the white key is under the point, clear of the black keys.
    const QPointF laid(r.center().x(), r.bottom() - 10);
    // A laid-out point (x, y) appears at (400 - y, x) in the window; (100, 390), for example,
    // lands on (10, 100).
    const QPointF onWindow(400 - laid.y(), laid.x());
    screen->pointerDown(-1, onWindow);
    screen->pointerUp(-1, onWindow);
    EXPECT_EQ(ons(synth.take()), (QStringList{"on 48", "off 48"}));
    // Dragging up on the turned screen is dragging towards the window's right.
    const QPointF knob = screen->controlCentre({StageTarget::knob, int(StageKnob::volume)});
    screen->pointerDown(-1, knob);
    // Moving 20 px right in the window lowers the laid-out y by 20, which is upwards for the knob.
    screen->pointerMove(-1, knob + QPointF(20, 0));
    screen->pointerUp(-1, knob + QPointF(20, 0));
    EXPECT_GT(screen->piano().knobValue(StageKnob::volume), 75);
}

TEST_F(PianoScreenTest, ControlsOnTheCanvas) {
    // Down and up at the same point, with no move between them, count as a tap and not a drag.
    auto tap = [&](StageHit hit) {
        const QPointF at = screen->controlCentre(hit);
        screen->pointerDown(-1, at);
        screen->pointerUp(-1, at);
    };
    StagePiano& piano = screen->piano();
    // The taps fit a step of 10 that returns to 0 once it would pass 100: 95 goes to 0, while 90
    // goes to exactly 100.
    piano.setKnob(StageKnob::volume, 95);
    tap({StageTarget::knob, int(StageKnob::volume)});
    EXPECT_EQ(piano.knobValue(StageKnob::volume), 0);
    piano.setKnob(StageKnob::volume, 90);
    tap({StageTarget::knob, int(StageKnob::volume)});
    EXPECT_EQ(piano.knobValue(StageKnob::volume), 100);
    tap({StageTarget::knob, int(StageKnob::transpose)});
    EXPECT_EQ(piano.transpose(), 1);
    // A knob drag upwards by 10 pixels: 0.6 semitones per pixel, rounded.
    const QPointF trans = screen->controlCentre({StageTarget::knob, int(StageKnob::transpose)});
    screen->pointerDown(-1, trans);
    screen->pointerMove(-1, trans - QPointF(0, 10));
    screen->pointerUp(-1, trans - QPointF(0, 10));
    // The drag adds to the value it started from: 1 + 10 x 0.6 = 7.
    EXPECT_EQ(piano.transpose(), 7);
    tap({StageTarget::sustain});
    EXPECT_TRUE(piano.sustain());
    tap({StageTarget::voice, 4});
    EXPECT_EQ(piano.voiceIndex(), 4);
    // Voice 4 selects program 48. Taking the calls here also empties the list for the power check
    // below.
    EXPECT_TRUE(synth.take().contains("patch 48"));
    // A tap flips the modulation wheel between 0 and 1, while the pitch wheel stays at its centre
    // of 0.5.
    tap({StageTarget::modWheel});
    EXPECT_EQ(piano.modWheel(), 1);
    tap({StageTarget::modWheel});
    EXPECT_EQ(piano.modWheel(), 0);
    tap({StageTarget::pitchWheel});
    EXPECT_EQ(piano.pitchWheel(), 0.5);
    // The pitch wheel springs back when its drag ends.
    const QPointF pitch = screen->controlCentre({StageTarget::pitchWheel});
    screen->pointerDown(-1, pitch);
    screen->pointerMove(-1, pitch - QPointF(0, 20));
    EXPECT_GT(piano.pitchWheel(), 0.7);
    screen->pointerUp(-1, pitch - QPointF(0, 20));
    EXPECT_EQ(piano.pitchWheel(), 0.5);
    tap({StageTarget::power});
    EXPECT_FALSE(piano.powerOn());
    // Switching off silences everything with a single call. The list holds nothing else, so the
    // wheel moves above sent no note or patch calls.
    EXPECT_EQ(synth.take(), QStringList{"all"});
    EXPECT_EQ(meterLitSegments(screen->meter().level()), 0);
    EXPECT_FALSE(screen->meter().isTicking());
    // Exit must still work with the power off.
    tap({StageTarget::exit});
    EXPECT_EQ(exits, 1);
}

TEST_F(PianoScreenTest, SoundFirstThenARepaintOfThatKeyOnly) {
    // Collects the regions painted on the screen and returns false, so the paint events still
    // reach it.
    struct PaintWatch : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } watch;
    // Lets the paints left over from opening finish before the watch starts.
    test::waitUntil([] { return false; }, 100);
    screen->installEventFilter(&watch);
    const StageScreenLayout& l = screen->screenLayout();
    // The meter animates on its own; everything else must stay unpainted.
    const QRect meter = l.toWindow.mapRect(l.panelTransform.mapRect(l.meter))
                            .toAlignedRect()
                            .adjusted(-3, -3, 3, 3);
    // Widened by 2 px for rounding and soft edges. The key needs only the window mapping, while
    // the meter above goes through the panel's transform first.
    const QRect key =
        l.toWindow.mapRect(screen->keyRect("w3")).toAlignedRect().adjusted(-2, -2, 2, 2);
    screen->pointerDown(-1, screen->keyCentre("w3"));
    // Checked before the event loop runs again, so the note must have been sent from within
    // pointerDown itself.
    EXPECT_EQ(ons(synth.calls()),
              QStringList{QStringLiteral("on %1").arg(screen->piano().midiForKey("w3"))})
        << "the note is out before any paint";
    ASSERT_TRUE(test::waitUntil([&] { return watch.painted.intersects(key); }));
    // A rectangle that merely overlaps the key is not enough; it must lie wholly inside the key or
    // the meter.
    for (const QRect& r : watch.painted)
        EXPECT_TRUE(key.contains(r) || meter.contains(r))
            << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    screen->removeEventFilter(&watch);
}

// The screen only calls its exit callback and leaves navigation to the owner, so it is still there
// to take the second exit.
TEST_F(PianoScreenTest, EscapeAndBackButtonExitWithoutPopping) {
    QTest::keyClick(screen.get(), Qt::Key_Escape);
    EXPECT_EQ(exits, 1);
    QTest::mouseClick(screen.get(), Qt::BackButton, {}, QPoint(10, 10));
    EXPECT_EQ(exits, 2);
}

TEST(PianoModeRoute, APopIsAnExitToTheLibrary) {
    test::FakeSynth synth;
    MidiInputService input(std::make_shared<test::FakeDevices>(), 100);
    // The factory captures the local synth and input by reference, so its registration must not
    // outlive this test.
    ShellViewRegistry::instance().registerView(
        ShellView::pianoMode, [&](const QVariant&, QWidget* p) {
            return new PianoModeScreen(
                synth.service, input,
                [] { AppRouter::instance().pushReplacementNamed(QStringLiteral("/library")); }, p);
        });
    auto& r = AppRouter::instance();
    std::unique_ptr<QWidget> nav(r.createNavigator(nullptr, QStringLiteral("/library")));
    auto pushed = r.pushNamed(QStringLiteral("/piano-mode"));
    auto* shell = dynamic_cast<ResponsiveShell*>(
        static_cast<QStackedWidget*>(r.navigatorWidget())->currentWidget());
    ASSERT_NE(shell, nullptr);
    ASSERT_NE(dynamic_cast<PianoModeScreen*>(shell->viewWidget()), nullptr);
    EXPECT_EQ(shell->sidebar(), nullptr);
    r.pop();
    // The pop ran the exit callback, which replaced the piano route with a new "/library" on top
    // of the first one. A plain pop would have left a single entry.
    EXPECT_EQ(r.routeNames(), (QStringList{"/library", "/library"}));
    // Widgets released with deleteLater go only when this event is handled; the screen must be
    // gone before its final "all" is looked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(synth.calls().contains("all")) << "leaving stops every note";
    // The registry is a singleton, so later tests would otherwise find a factory that refers to
    // destroyed objects.
    ShellViewRegistry::instance().unregisterView(ShellView::pianoMode);
}

// Writes an event without parameters as its bare name and one with parameters as "name=duration";
// if no duration was given, nothing follows the equals sign.
class RecordingAnalytics final : public AnalyticsService {
public:
    QStringList events;
    void logEvent(const QString& name, const QVariantMap& p) override {
        events << (p.isEmpty() ? name : name + "=" + p.value("duration_seconds").toString());
    }
    void setUserId(const QString&) override {}
    void setUserProperty(const QString&, const QString&) override {}
};

TEST(PianoModeAnalytics, EnteringAndLeavingAreLogged) {
    auto analytics = std::make_shared<RecordingAnalytics>();
    Analytics::instance().attach(analytics);
    {
        test::FakeSynth synth;
        MidiInputService input(std::make_shared<test::FakeDevices>(), 100);
        // The screen lives only until the end of the block, because its destruction is what logs
        // the end of the session.
        PianoModeScreen screen(synth.service, input, [] {});
    }
    Analytics::instance().detachForTesting();
    // The order is part of the check, and the duration is 0 because the screen is destroyed as
    // soon as it is built.
    EXPECT_EQ(analytics->events, (QStringList{"practice_session_started", "piano_mode_entered",
                                              "practice_session_ended=0"}));
}

}  // namespace
}  // namespace md
