/*
 * Checks what the hands overlay sends to its page, and how a score's notes are turned into the
 * data it sends. The first tests call the conversion and window functions directly; the others
 * drive a controller through a rig of real playback logic and a fake page that records each call
 * as text. A controller is created and attached, the page reports ready, and from then on each
 * reconcile compares playback and parameters with what was sent and sends the differences. The
 * tests empty the record between steps, so each check sees just the calls of its own step.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <set>

#include "features/playback/playback_fixture.h"
#include "features/score_viewer/fake_web_view_controller_fixture.h"
#include "features/score_viewer/providers/hands_overlay_controller.h"
#include "support/test_support.h"

namespace md {
namespace {

using test::FakeWebViewController;
using test::Row;

// Playback with a small score, a fake hands page and the overlay's logic.
struct HandsRig {
    test::Rig rig;
    // The page is shared between the rig and the controller, so a test can still read what was
    // recorded after the controller is destroyed.
    std::shared_ptr<FakeWebViewController> page = std::make_shared<FakeWebViewController>();
    // Declared after the playback rig and the page, so it is destroyed before them; it is built on
    // the rig's playback object.
    std::unique_ptr<HandsOverlayController> hands;
    // The model reader looks at this when it is called, so a test can set it to false at any
    // moment before the page reports ready.
    bool modelReadable = true;

    // By default two notes start at 0 s and 1 s and a rest follows at 2 s, so a timeline of the
    // whole score has two entries, not three.
    explicit HandsRig(std::vector<Row> rows = {{0, 1, 60, 0, 0},
                                               {1, 1, 64, 0, 1},
                                               {2, 1, 0, 1, 0, true}})
        : rig(std::move(rows)) {}

    void create(HandsOverlayParams params = defaults()) {
        hands = std::make_unique<HandsOverlayController>(
            rig.n(),
            [this] {
                if (!modelReadable) throw AppError(QStringLiteral("no model"));
                return QByteArray("glb!");
            },
            params);
        // Attaching registers the handlers on the fake page; without it the ready report below
        // would find no handler to call.
        hands->attach(page);
    }
    static HandsOverlayParams defaults() {
        HandsOverlayParams p;
        p.octaves = 4;
        p.lowMidi = 36;
        p.areaHeight = 500;
        p.keyboardHeight = 100;
        return p;
    }
    // Plays the part of the page reporting ready. A controller must have been created first, since
    // looking up a name that is not registered throws.
    void ready() { page->handlers.at(QStringLiteral("onHandsReady"))({}); }
    QStringList takeCalls() {
        QStringList out = page->evaluated;
        page->evaluated.clear();
        return out;
    }
    // The calls of one function, by name.
    QStringList callsOf(const QStringList& calls, const QString& name) const {
        // The parenthesis belongs to the match, so a function whose name merely begins with the
        // given one is not counted.
        QStringList out;
        for (const QString& c : calls)
            if (c.startsWith(name + QLatin1Char('('))) out.append(c);
        return out;
    }
};

// Recovers the JSON from a recorded call: the name with its opening parenthesis is cut from the
// front and the closing parenthesis with the semicolon, two characters, from the end. The text
// must be a loadTimeline call, as the front is cut by length and not searched for.
QJsonArray timelineOf(const QString& call) {
    const QString json = call.mid(QStringLiteral("loadTimeline(").size()).chopped(2);
    return QJsonDocument::fromJson(json.toUtf8()).array();
}
// Takes what stands between the parentheses as a number, so setTranspose(-3); gives -3.
int numberOf(const QString& call) {
    return call.section(QLatin1Char('('), 1).section(QLatin1Char(')'), 0, 0).toInt();
}

// The durations lie outside both limits: 0.01 s is raised to 0.025 s and 20 s is cut to 16 s. With
// no hand given, midi 59 goes to hand 0 and midi 60 to hand 1, and a missing finger becomes 3.
// Midi 40 would fall to hand 0 by pitch, but its given hand 1 and finger 5 are kept. The rest
// yields no entry, so the last event is found at index 2.
TEST(HandsTimelineEntries, HoldsDurationsAndFillsHandAndFinger) {
    std::vector<NoteEvent> events{NoteEvent(59, 0.01, 0, 0, 0, 120),
                                  NoteEvent(60, 20, 1, 0, 0, 120), NoteEvent(0, 1, 2, 0, 0, 120),
                                  NoteEvent(40, 1, 3, 0, 0, 120)};
    events[2].isRest = true;
    events[3].hand = 1;
    events[3].finger = 5;
    const QVariantList list = handsTimelineEntries(events);
    ASSERT_EQ(list.size(), 3);
    const QVariantMap a = list[0].toMap(), b = list[1].toMap(), c = list[2].toMap();
    EXPECT_DOUBLE_EQ(a.value("dur").toDouble(), 0.025);
    EXPECT_EQ(a.value("hand").toInt(), 0);
    EXPECT_EQ(a.value("finger").toInt(), 3);
    EXPECT_DOUBLE_EQ(b.value("dur").toDouble(), 16);
    EXPECT_EQ(b.value("hand").toInt(), 1);
    EXPECT_EQ(c.value("hand").toInt(), 1);
    EXPECT_EQ(c.value("finger").toInt(), 5);
    EXPECT_DOUBLE_EQ(c.value("start").toDouble(), 3);

    NoteEvent rest(0, 1, 0, 0, 0, 120);
    rest.isRest = true;
    EXPECT_TRUE(handsTimelineEntries({rest, rest}).isEmpty());
}

// Eight notes a second, alternating hands, with a long held note every
// 100 s and a rest every tenth event.
std::vector<NoteEvent> longTimeline(size_t count) {
    std::vector<NoteEvent> events;
    events.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const double start = double(i) / 8;
        // At eight events a second, every 800th is 100 s after the last one. Its index is also a
        // multiple of 10, so the rest rule below never removes it. Such a note still sounds 14 s
        // after its start, when 112 later events have begun, so a window that looked back only a
        // short way would lose it.
        NoteEvent e(48 + int(i % 24), i % 800 == 0 ? 15.0 : 0.2, start, int(i / 32), 0, 120);
        e.isRest = i % 10 == 9;
        if (e.isRest) e.midi = 0;
        events.push_back(e);
    }
    return events;
}

// What the page reads at `t` (timeline.js): the notes sounding, and the
// next notes of each hand within a second. `events` sorted by start.
std::vector<std::pair<int, double>> pageNeeds(const std::vector<NoteEvent>& events, double t) {
    std::vector<std::pair<int, double>> out;
    // The search needs events sorted by start. No note is held longer than 16 s, so one that began
    // earlier than that cannot sound any more. At t = 114 the search begins at 98 s and still
    // finds the note that started at 100 s and lasts until 115 s.
    auto from = std::partition_point(events.begin(), events.end(),
                                     [t](const NoteEvent& e) { return e.start < t - 16; });
    for (auto it = from; it != events.end() && it->start <= t + 1.0; ++it) {
        const NoteEvent& e = *it;
        if (e.isRest) continue;
        // The same limits as the entries sent to the page; with the raw duration this model would
        // ask for notes the page no longer holds.
        const double dur = std::clamp(e.duration, 0.025, 16.0);
        // Takes each note that starts within the next second, whichever hand plays it, which
        // covers the next note of both hands.
        if ((e.start <= t && t <= e.start + dur) || (e.start > t && e.start <= t + 1.0))
            out.emplace_back(e.midi, e.start);
    }
    return out;
}

TEST(HandsTimelineWindow, ServesEveryPositionOfItsSpanWithBoundedData) {
    const std::vector<NoteEvent> events = longTimeline(200000);  // 25,000 s
    // The positions cover the very start, the moment just before a long note at 100 s, the middle,
    // the last seconds and a point beyond the last event, which starts at 24999.875 s.
    for (double position : {0.0, 3.0, 99.9, 12345.6, 24990.0, 30000.0}) {
        SCOPED_TRACE(position);
        const HandsWindow w = handsTimelineWindow(events, position);
        EXPECT_LE(size_t(w.entries.size()), kMaxHandsEntries);
        EXPECT_LE(w.from, position);
        EXPECT_GE(w.to, position);
        // Half a minute ahead at least, where the score goes on.
        if (position < 24000) {
            EXPECT_GE(w.to, position + 25);
        }
        // Entries are identified by pitch and exact start. The starts are compared as doubles
        // without tolerance, so the window has to pass them on unaltered.
        std::set<std::pair<int, double>> sent;
        for (const QVariant& v : w.entries) {
            const QVariantMap m = v.toMap();
            sent.emplace(m.value("midi").toInt(), m.value("start").toDouble());
        }
        // Walks through the span the window claims to cover and asks at each step whether the page
        // would miss a note. An end of the span can be infinite, as the small score below shows,
        // so the walk is held between 0 and 40 s past the position.
        for (double t = std::max(0.0, w.from); t <= std::min(w.to, position + 40); t += 0.05)
            for (const auto& need : pageNeeds(events, t))
                ASSERT_TRUE(sent.count(need))
                    << "at " << t << ": " << need.first << " at " << need.second;
    }
}

TEST(HandsTimelineWindow, ADenseScoreStillSendsABoundedWindow) {
    std::vector<NoteEvent> events;
    // All 100,000 notes start within one second and last a second each, so at 0.5 s the page could
    // use every one of them. Here the limit on entries takes precedence: the window has to stay
    // bounded and contain the position, and the test does not ask for completeness.
    for (int i = 0; i < 100000; ++i) events.push_back(NoteEvent(60, 1, i * 1e-5, 0, 0, 120));
    const HandsWindow w = handsTimelineWindow(events, 0.5);
    EXPECT_LE(size_t(w.entries.size()), kMaxHandsEntries);
    EXPECT_LE(w.from, 0.5);
    EXPECT_GE(w.to, 0.5);
}

TEST(HandsTimelineWindow, ASmallScoreIsSentWhole) {
    const std::vector<NoteEvent> events = longTimeline(160);  // 20 s
    for (double position : {0.0, 10.0, 19.0}) {
        const HandsWindow w = handsTimelineWindow(events, position);
        EXPECT_EQ(w.entries, handsTimelineEntries(events));
        // Infinite ends mean that no position lies outside the window, so a score sent whole needs
        // no second window.
        EXPECT_TRUE(std::isinf(w.from) && std::isinf(w.to));
    }
}

TEST(HandsOverlayController, SendsNothingBeforeThePageIsReady) {
    HandsRig r;
    r.rig.load();
    r.create();
    r.hands->reconcile();
    EXPECT_TRUE(r.takeCalls().isEmpty());
    // The handlers are registered by attaching, before the page is ready, as the ready report
    // itself arrives through one of them.
    EXPECT_EQ(r.page->added, (QStringList{"onHandsReady", "onLog"}));
}

TEST(HandsOverlayController, ReadyPageGetsModelLayoutTimelineThenOnlyThePosition) {
    HandsRig r;
    r.rig.load();
    r.create();
    r.ready();
    const QStringList calls = r.takeCalls();
    // The whole sequence is fixed: the repeated ready report is stopped first, then the model,
    // visibility, layout, timeline, transposition and play state follow, and the position comes
    // last.
    ASSERT_EQ(calls.size(), 8);
    EXPECT_EQ(calls[0], "clearReadyInterval();");
    EXPECT_EQ(calls[1],
              "loadHandModel(`" + QString::fromLatin1(QByteArray("glb!").toBase64()) + "`);");
    EXPECT_EQ(calls[2], "setVisible(true);");
    EXPECT_EQ(calls[3], "setKeyboardLayout(36, 4, 500.0, 100.0);");
    EXPECT_EQ(timelineOf(calls[4]).size(), 2);  // the rest is left out
    EXPECT_EQ(calls[5], "setTranspose(0);");
    EXPECT_EQ(calls[6], "setPlay(false);");
    EXPECT_TRUE(calls[7].startsWith("syncPosition("));

    r.ready();  // only the first report counts
    r.hands->reconcile();
    const QStringList later = r.takeCalls();
    // Two triggers give just one call: the second ready report is ignored, and the reconcile finds
    // nothing changed and sends the position alone.
    ASSERT_EQ(later.size(), 1);
    EXPECT_TRUE(later[0].startsWith("syncPosition("));

    r.rig.n().play();
    r.hands->reconcile();
    EXPECT_EQ(r.callsOf(r.takeCalls(), "setPlay"), QStringList{"setPlay(true);"});
}

TEST(HandsOverlayController, UnreadableModelEndsTheReadyStepButReconcilesGoOn) {
    HandsRig r;
    r.modelReadable = false;
    r.rig.load();
    r.create();
    r.ready();
    const QStringList calls = r.takeCalls();
    EXPECT_TRUE(r.callsOf(calls, "loadHandModel").isEmpty());
    // Making the hands visible comes after the model in the ready step, so the failed read
    // prevents both, while the layout still arrives through the reconcile.
    EXPECT_TRUE(r.callsOf(calls, "setVisible").isEmpty());
    EXPECT_EQ(r.callsOf(calls, "setKeyboardLayout").size(), 1);
}

TEST(HandsOverlayController, HideSendsNothingAndShowResendsEverything) {
    HandsRig r;
    r.rig.load();
    r.create();
    r.ready();
    r.takeCalls();
    HandsOverlayParams p = HandsRig::defaults();
    p.visible = false;
    r.hands->setParams(p);
    r.hands->reconcile();
    // The reconcile after hiding adds nothing, not even the position that a visible overlay would
    // get.
    EXPECT_EQ(r.takeCalls(), QStringList{"setVisible(false);"});

    p.visible = true;
    r.hands->setParams(p);
    r.hands->reconcile();
    const QStringList calls = r.takeCalls();
    EXPECT_EQ(calls.first(), "setVisible(true);");
    for (const char* name :
         {"setKeyboardLayout", "loadTimeline", "setTranspose", "setPlay", "syncPosition"})
        EXPECT_EQ(r.callsOf(calls, name).size(), 1) << name;

    p.keyboardHeight = 120;  // a new layout alone is sent alone
    r.hands->setParams(p);
    r.hands->reconcile();
    EXPECT_EQ(r.callsOf(r.takeCalls(), "setKeyboardLayout"),
              QStringList{"setKeyboardLayout(36, 4, 500.0, 120.0);"});
}

TEST(HandsOverlayController, TimelineSourceIgnoresPlaybackTranspositionAndSendsZeroOnce) {
    HandsRig r;
    r.rig.load();
    r.rig.n().setSemitone(5);
    // Captured by reference below, so the test can raise the revision while the controller holds
    // the source.
    long long revision = 1;
    HandsOverlayParams p = HandsRig::defaults();
    p.timeline = HandsTimelineSource{
        [] { return std::vector<NoteEvent>{NoteEvent(62, 1, 0, 0, 0, 120)}; },
        [] { return true; },
        [] { return 1.25; },
        [&revision] { return revision; },
    };
    r.create(p);
    r.ready();
    r.hands->reconcile();
    r.rig.n().setSemitone(7);
    r.hands->reconcile();
    const QStringList calls = r.takeCalls();
    // Playback goes through +5 and +7 in this test, yet one zero is sent: the notes of a source
    // are taken at their own pitch.
    EXPECT_EQ(r.callsOf(calls, "setTranspose"), QStringList{"setTranspose(0);"});
    EXPECT_EQ(r.callsOf(calls, "loadTimeline").size(), 1);
    EXPECT_EQ(timelineOf(r.callsOf(calls, "loadTimeline")[0])[0].toObject()["midi"].toInt(), 62);
    // The position comes from the source as well, not from the rig's playback.
    EXPECT_EQ(r.callsOf(calls, "syncPosition").last(), "syncPosition(1.25);");
    revision = 2;
    // The source returns the same notes as before; the new revision alone causes them to be sent
    // again.
    r.hands->reconcile();
    EXPECT_EQ(r.callsOf(r.takeCalls(), "loadTimeline").size(), 1);
}

TEST(HandsOverlayController, PagePitchAlwaysEqualsTheSoundingPitch) {
    HandsRig r;
    r.rig.n().setSemitone(2);
    r.rig.load();
    r.create();
    r.ready();
    // Calls are collected over all steps, because a step may send just a timeline or just a
    // transposition, and the page then combines it with the one it already had.
    QStringList all = r.takeCalls();

    // The rule under test is that the last timeline's pitch plus the last transposition equals the
    // pitch playback sounds, note by note. At +2 the pair could be 60 and 2 or 62 and 0; both are
    // right, but 62 with 2 would shift the hands twice. Rests are skipped on the playback side, as
    // they are left out of the timeline, so the indexes match.
    auto check = [&](const char* step) {
        const QJsonArray timeline = timelineOf(r.callsOf(all, "loadTimeline").last());
        const int transpose = numberOf(r.callsOf(all, "setTranspose").last());
        std::vector<int> sounding;
        for (const NoteEvent& e : r.rig.n().noteEvents())
            if (!e.isRest) sounding.push_back(e.midi);
        ASSERT_EQ(size_t(timeline.size()), sounding.size()) << step;
        for (qsizetype i = 0; i < timeline.size(); ++i)
            EXPECT_EQ(timeline[i].toObject()["midi"].toInt() + transpose, sounding[size_t(i)])
                << step;
    };
    check("created at +2");

    r.rig.n().setSemitone(3);
    r.hands->reconcile();
    all += r.takeCalls();
    check("changed to +3");

    r.rig.n().setBpm(60);
    r.hands->reconcile();
    all += r.takeCalls();
    check("tempo change");
    // The second note starts at 1 s in the rows and at 2 s once the tempo is 60.
    EXPECT_DOUBLE_EQ(
        timelineOf(r.callsOf(all, "loadTimeline").last())[1].toObject()["start"].toDouble(), 2);

    HandsOverlayParams p = HandsRig::defaults();
    p.visible = false;
    r.hands->setParams(p);
    p.visible = true;
    // Hiding and showing both happen before a single reconcile, which must again leave a matching
    // pair of timeline and transposition on the page.
    r.hands->setParams(p);
    r.hands->reconcile();
    all += r.takeCalls();
    check("hidden and shown");
}

TEST(HandsOverlayController, AHugeTimelineReachesThePageAWindowAtATime) {
    std::vector<Row> rows;
    for (int i = 0; i < 100000; ++i) rows.push_back({i * 0.125, 0.2, 48 + i % 24, i / 32, 0});
    HandsRig r(std::move(rows));
    r.rig.load();
    r.create();
    r.ready();
    QStringList sent = r.callsOf(r.takeCalls(), "loadTimeline");
    ASSERT_EQ(sent.size(), 1);
    const QJsonArray first = timelineOf(sent[0]);
    // At eight notes a second, more than 200 notes means over 25 s of music.
    EXPECT_GT(first.size(), 200);  // half a minute of notes
    EXPECT_LE(size_t(first.size()), kMaxHandsEntries);
    EXPECT_LT(sent[0].size(), 200000);

    // Standing still sends nothing new; playing on sends the next window
    // before the page's clock reaches the end of the one it has.
    for (int i = 0; i < 20; ++i) r.hands->reconcile();
    EXPECT_TRUE(r.callsOf(r.takeCalls(), "loadTimeline").isEmpty());
    r.rig.n().play();
    // Holds the start of the last note sent, and is renewed only when a new window arrives.
    double lastEnd = first.last().toObject()["start"].toDouble();
    for (int tick = 0; tick < 600; ++tick) {  // 90 s
        r.rig.clock->advance(150);
        r.hands->reconcile();
        const double at = r.rig.n().currentPositionSeconds();
        for (const QString& call : r.callsOf(r.takeCalls(), "loadTimeline")) {
            const QJsonArray window = timelineOf(call);
            ASSERT_LE(size_t(window.size()), kMaxHandsEntries);
            // The new window must begin no later than the current position, or the hands would
            // have no note to hold at that moment.
            ASSERT_LE(window.first().toObject()["start"].toDouble(), at);
            lastEnd = window.last().toObject()["start"].toDouble();
        }
        // Checked on every tick, whether or not a window was sent. The page reads one second
        // ahead, so the 1.5 s leaves it notes until the next reconcile 150 ms later.
        ASSERT_GT(lastEnd, at + 1.5) << "at " << at;
    }

    // A tempo change sends the window anew, timed at the new tempo, once
    // a worker has moved a timeline this long.
    r.rig.n().setBpm(60);
    ASSERT_TRUE(test::waitUntil([&] { return !r.rig.n().timelineMoving(); }));
    r.hands->reconcile();
    sent = r.callsOf(r.takeCalls(), "loadTimeline");
    ASSERT_EQ(sent.size(), 1);
    const QJsonArray slower = timelineOf(sent[0]);
    const double at = r.rig.n().currentPositionSeconds();
    EXPECT_LE(slower.first().toObject()["start"].toDouble(), at);
    EXPECT_GT(slower.last().toObject()["start"].toDouble(), at + 20);
    // The notes lie 0.125 s apart in the rows; at 60 beats a minute the gap is doubled to 0.25 s.
    EXPECT_NEAR(slower[1].toObject()["start"].toDouble() - slower[0].toObject()["start"].toDouble(),
                0.25, 1e-9);
}

TEST(HandsOverlayController, ASourceTimelineOutOfOrderIsSentInOrder) {
    HandsRig r;
    r.rig.load();
    HandsOverlayParams p = HandsRig::defaults();
    // The source gives the note at 2 s before the one at 0 s. The page must get them by start
    // time, so midi 62 is expected first.
    p.timeline = HandsTimelineSource{
        [] {
            return std::vector<NoteEvent>{NoteEvent(64, 1, 2, 0, 0, 120),
                                          NoteEvent(62, 1, 0, 0, 0, 120)};
        },
        [] { return false; },
        [] { return 0.0; },
        [] { return 1LL; },
    };
    r.create(p);
    r.ready();
    const QJsonArray timeline = timelineOf(r.callsOf(r.takeCalls(), "loadTimeline")[0]);
    ASSERT_EQ(timeline.size(), 2);
    EXPECT_EQ(timeline[0].toObject()["midi"].toInt(), 62);
    EXPECT_EQ(timeline[1].toObject()["midi"].toInt(), 64);
}

TEST(HandsOverlayController, StopRemovesTheHandlers) {
    HandsRig r;
    r.create();
    // Destroying the controller is enough to remove both handlers, even when the page never
    // reported ready. Otherwise the page could still call into an object that is gone.
    r.hands.reset();
    EXPECT_EQ(r.page->removed, (QStringList{"onHandsReady", "onLog"}));
}

}  // namespace
}  // namespace md
