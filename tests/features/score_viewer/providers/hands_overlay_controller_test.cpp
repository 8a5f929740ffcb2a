#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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
    std::shared_ptr<FakeWebViewController> page = std::make_shared<FakeWebViewController>();
    std::unique_ptr<HandsOverlayController> hands;
    bool modelReadable = true;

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
    void ready() { page->handlers.at(QStringLiteral("onHandsReady"))({}); }
    QStringList takeCalls() {
        QStringList out = page->evaluated;
        page->evaluated.clear();
        return out;
    }
    // The calls of one function, by name.
    QStringList callsOf(const QStringList& calls, const QString& name) const {
        QStringList out;
        for (const QString& c : calls)
            if (c.startsWith(name + QLatin1Char('('))) out.append(c);
        return out;
    }
};

QJsonArray timelineOf(const QString& call) {
    const QString json = call.mid(QStringLiteral("loadTimeline(").size()).chopped(2);
    return QJsonDocument::fromJson(json.toUtf8()).array();
}
int numberOf(const QString& call) {
    return call.section(QLatin1Char('('), 1).section(QLatin1Char(')'), 0, 0).toInt();
}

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

TEST(HandsOverlayController, SendsNothingBeforeThePageIsReady) {
    HandsRig r;
    r.rig.load();
    r.create();
    r.hands->reconcile();
    EXPECT_TRUE(r.takeCalls().isEmpty());
    EXPECT_EQ(r.page->added, (QStringList{"onHandsReady", "onLog"}));
}

TEST(HandsOverlayController, ReadyPageGetsModelLayoutTimelineThenOnlyThePosition) {
    HandsRig r;
    r.rig.load();
    r.create();
    r.ready();
    const QStringList calls = r.takeCalls();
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
    EXPECT_EQ(r.callsOf(calls, "setTranspose"), QStringList{"setTranspose(0);"});
    EXPECT_EQ(r.callsOf(calls, "loadTimeline").size(), 1);
    EXPECT_EQ(timelineOf(r.callsOf(calls, "loadTimeline")[0])[0].toObject()["midi"].toInt(), 62);
    EXPECT_EQ(r.callsOf(calls, "syncPosition").last(), "syncPosition(1.25);");
    revision = 2;
    r.hands->reconcile();
    EXPECT_EQ(r.callsOf(r.takeCalls(), "loadTimeline").size(), 1);
}

TEST(HandsOverlayController, PagePitchAlwaysEqualsTheSoundingPitch) {
    HandsRig r;
    r.rig.n().setSemitone(2);
    r.rig.load();
    r.create();
    r.ready();
    QStringList all = r.takeCalls();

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
    EXPECT_DOUBLE_EQ(
        timelineOf(r.callsOf(all, "loadTimeline").last())[1].toObject()["start"].toDouble(), 2);

    HandsOverlayParams p = HandsRig::defaults();
    p.visible = false;
    r.hands->setParams(p);
    p.visible = true;
    r.hands->setParams(p);
    r.hands->reconcile();
    all += r.takeCalls();
    check("hidden and shown");
}

TEST(HandsOverlayController, StopRemovesTheHandlers) {
    HandsRig r;
    r.create();
    r.hands.reset();
    EXPECT_EQ(r.page->removed, (QStringList{"onHandsReady", "onLog"}));
}

}  // namespace
}  // namespace md
