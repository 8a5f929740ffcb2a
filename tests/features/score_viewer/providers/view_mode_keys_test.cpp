// The on-screen keyboard while the view changes under a running score: the
// keys lit after any change of mode or keyboard are those a view that never
// changed would light.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "features/score_viewer/viewer_rig.h"

namespace md::test {
namespace view_mode_keys {

// The keys the page shows lit, replayed from the calls it was sent.
std::set<int> litOnPage(const QStringList& calls) {
    static const QRegularExpression call(
        QStringLiteral("^highlightKey\\((\\d+), (true|false)\\);$"));
    std::set<int> lit;
    for (const QString& c : calls) {
        const auto m = call.match(c);
        if (!m.hasMatch()) continue;
        if (m.captured(2) == QLatin1String("true"))
            lit.insert(m.captured(1).toInt());
        else
            lit.erase(m.captured(1).toInt());
    }
    return lit;
}

struct Viewed {
    ViewerRig v;
    std::shared_ptr<FakeWebViewController> page = std::make_shared<FakeWebViewController>();
    Viewed() {
        v.viewer.attach(page);
        v.viewer.onReady();
        v.viewer.setViewMode(ViewMode::score);
        v.rig.load();
    }
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // To `ms` after the start of the test.
    void runTo(int ms) {
        v.rig.clock->advance(ms - (v.rig.clock->nowMs() - start));
        settle();
    }
    const int start = v.rig.clock->nowMs();
};

TEST(ViewModeKeys, AChangeOfViewLeavesTheKeysAFreshViewWouldShow) {
    // One note a second, each 0.5 s long, from 60 up. A step runs at its time
    // on the changed view; playback steps run on the unchanged one too.
    struct Step {
        int atMs;
        std::function<void(Viewed&)> act;
        bool playback = false;
    };
    auto mode = [](ViewMode m) {
        // As the screen's toggle does it.
        return [m](Viewed& x) {
            x.v.viewer.setViewMode(m);
            if (m != ViewMode::roll) x.v.playback().syncCursor();
        };
    };
    auto keyboard = [](bool shown) {
        return [shown](Viewed& x) { x.v.viewer.setPianoVisible(shown); };
    };
    auto pause = [](Viewed& x) { x.v.playback().pause(); };
    auto play = [](Viewed& x) { x.v.playback().play(); };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int endMs;
    };
    const std::vector<Case> cases{
        {"to combined during a note and back after it",
         {{200, mode(ViewMode::combined)}, {800, mode(ViewMode::score)}},
         1200},
        {"to roll during a note and back after it",
         {{200, mode(ViewMode::roll)}, {800, mode(ViewMode::score)}},
         1200},
        {"keyboard hidden during a note and shown after it",
         {{200, keyboard(false)}, {800, keyboard(true)}},
         1200},
        {"to combined during a note, paused there, back to the score",
         {{1200, mode(ViewMode::combined)}, {1300, pause, true}, {1400, mode(ViewMode::score)}},
         1500},
        {"paused in the score, to combined, played, back after the note",
         {{1300, pause, true},
          {1350, mode(ViewMode::combined)},
          {1400, play, true},
          {2100, mode(ViewMode::score)}},
         3200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Viewed changed, unchanged;
        for (Viewed* x : {&changed, &unchanged}) x->v.playback().play();
        for (const Step& s : c.steps) {
            for (Viewed* x : {&changed, &unchanged}) {
                x->runTo(s.atMs);
                if (x == &changed || s.playback) s.act(*x);
                x->settle();
            }
        }
        for (Viewed* x : {&changed, &unchanged}) x->runTo(c.endMs);
        EXPECT_EQ(changed.v.viewer.state().activeKeys, unchanged.v.viewer.state().activeKeys);
        EXPECT_EQ(litOnPage(changed.page->evaluated), litOnPage(unchanged.page->evaluated));
        EXPECT_FALSE(unchanged.v.viewer.state().activeKeys.empty());  // the case shows something
    }
}

}  // namespace view_mode_keys
}  // namespace md::test
