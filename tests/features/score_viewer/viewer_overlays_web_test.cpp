// The score screen with its real page, roll and keyboard under the options
// sheet, checked on the window's own surface (what the screen shows, not a
// fresh rendering of the widget tree): the sheet and its barrier lie above
// every part of the screen, however often those parts repaint themselves.
#include <gtest/gtest.h>

#include <QDir>
#include <QScreen>
#include <QTest>
#include <QWebEngineView>
#include <QWindow>

#include "core/assets.h"
#include "features/score_viewer/real_page_screen_fixture.h"
#include "features/score_viewer/screens/score_viewer_screen.h"
#include "features/score_viewer/viewer_rig.h"
#include "features/score_viewer/widgets/hands_overlay.h"
#include "features/score_viewer/widgets/more_options_sheet.h"
#include "features/score_viewer/widgets/music_webview.h"
#include "features/score_viewer/widgets/piano_keyboard.h"
#include "features/score_viewer/widgets/piano_roll_mode.h"
#include "features/score_viewer/widgets/playback_panel.h"
#include "features/score_viewer/widgets/score_area.h"
#include "shared/utils/mxl_reader.h"
#include "support/test_support.h"
#include "webview_transparency.h"

namespace md {
namespace {

void pause(int ms) {
    test::waitUntil([] { return false; }, ms);
}

// The window's surface as last flushed.
QImage surface(QWidget* window) {
    return window->screen()->grabWindow(window->winId()).toImage();
}

double meanLuminance(const QImage& image, const QRect& r) {
    double sum = 0;
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) {
            sum += qGray(image.pixel(x, y));
            ++n;
        }
    return n ? sum / n : 0;
}

// The largest band of `r` beside, above or below `cover` (empty when none).
QRect uncovered(const QRect& r, const QRect& cover) {
    const QRect bands[] = {
        r.intersected(QRect(QPoint(r.left(), r.top()), QPoint(cover.left() - 4, r.bottom()))),
        r.intersected(QRect(QPoint(cover.right() + 4, r.top()), QPoint(r.right(), r.bottom()))),
        r.intersected(QRect(QPoint(r.left(), r.top()), QPoint(r.right(), cover.top() - 4))),
        r.intersected(QRect(QPoint(r.left(), cover.bottom() + 4), QPoint(r.right(), r.bottom())))};
    QRect best;
    for (const QRect& b : bands)
        if (b.isValid() && b.width() * b.height() > best.width() * best.height()) best = b;
    return best;
}

QRect inWindow(QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

void keep(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR");
    if (!dir.isEmpty()) image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

TEST(ViewerOverlays, TheOptionsSheetAndItsBarrierLieAboveThePageTheRollAndTheKeyboard) {
    // Web views as the program shows them: transparent over the screen.
    host::installWebViewTransparency();
    test::ViewerRig v(64);
    const QString xml = extractMusicXmlFromMxl(test::readFile(
        assetPath(QStringLiteral("assets/scores/chopin-ballad-no-3-piano-solo.mxl"))));
    v.openScore(xml, QStringLiteral("default-1"));
    v.rig.load(xml);
    test::RealPageParts parts(v);
    ScoreViewerScreenDeps& deps = parts.deps;

    struct Case {
        QSize size;
        ViewMode mode;
        const char* name;
    };
    const Case cases[] = {{{1280, 720}, ViewMode::score, "wide-score"},
                          {{1280, 720}, ViewMode::combined, "wide-combined"},
                          {{1280, 720}, ViewMode::roll, "wide-roll"},
                          {{430, 900}, ViewMode::combined, "narrow-combined"},
                          {{430, 560}, ViewMode::score, "short-score"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = std::make_unique<ScoreViewerScreen>(deps);
        screen->resize(c.size);
        screen->show();
        ASSERT_TRUE(test::waitUntil([&] { return v.viewer.state().isScoreLoaded; }, 60000));
        screen->changeMode(c.mode);
        pause(1200);
        auto* area =
            dynamic_cast<ScoreArea*>(screen->findChild<QWidget*>(QStringLiteral("score-area")));
        ASSERT_TRUE(area);
        // The parts of the screen that draw themselves, where they are shown.
        QList<QWidget*> parts;
        for (QWidget* w :
             {static_cast<QWidget*>(area->page()), static_cast<QWidget*>(area->keyboard()),
              static_cast<QWidget*>(area->roll())})
            if (w && w->isVisible() && w->height() > 20) parts << w;
        if (auto* web = screen->findChild<QWebEngineView*>(); web && web->isVisible()) parts << web;
        ASSERT_GE(parts.size(), c.mode == ViewMode::roll ? 1 : 2);
        const QImage before = surface(screen.get());

        screen->panel()->showMoreOptionsSheet();
        QWidget* sheet = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            sheet = screen->findChild<QWidget*>(QStringLiteral("more-options-sheet"));
            return sheet && sheet->isVisible();
        }));
        // Everything under the sheet goes on drawing: keys light, the cursor moves.
        v.playback().skipToMeasure(3);
        v.playback().play();
        for (int i = 0; i < 12; ++i) {
            v.rig.clock->advance(120);
            for (QWidget* w : parts) w->update();
            pause(40);
        }
        v.playback().pause();
        pause(200);
        const QImage after = surface(screen.get());
        keep(after, QStringLiteral("options-sheet-") + QLatin1String(c.name));

        const QRect window = screen->rect();
        // The sheet's panel: the child of the overlay that holds the sheet.
        // (The overlay is a child of the window, the panel a child of the overlay.)
        QWidget* panel = sheet;
        while (panel->parentWidget() && panel->parentWidget()->parentWidget() != screen.get())
            panel = panel->parentWidget();
        ASSERT_TRUE(panel->parentWidget()) << "the sheet lies on no overlay";
        const QRect panelRect = inWindow(panel);
        EXPECT_TRUE(window.contains(panelRect)) << "the sheet leaves the window";
        // A tap anywhere on the sheet reaches the sheet.
        for (const QPoint& p : {panelRect.topLeft() + QPoint(12, 12), panelRect.center(),
                                panelRect.bottomRight() - QPoint(12, 12)}) {
            QWidget* hit = screen->childAt(p);
            EXPECT_TRUE(hit && (hit == panel || panel->isAncestorOf(hit)))
                << "at " << p.x() << "," << p.y();
        }
        // Each part is dimmed by the barrier where the sheet does not cover it,
        // and hidden where it does.
        for (QWidget* w : parts) {
            const QRect r = inWindow(w).intersected(window);
            const QRect open = uncovered(r, panelRect);
            if (open.height() > 8) {
                EXPECT_LT(meanLuminance(after, open), meanLuminance(before, open) * 0.75 + 1)
                    << w->metaObject()->className() << " is not under the barrier";
            }
        }
        // Where the sheet lies, the screen shows the sheet as it draws itself.
        const QRect inner = panelRect.adjusted(30, 30, -30, -30).intersected(window);
        const QImage own = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
        double diff = 0;
        int n = 0;
        for (int y = inner.top(); y <= inner.bottom(); y += 3)
            for (int x = inner.left(); x <= inner.right(); x += 3) {
                const QPoint local = QPoint(x, y) - panelRect.topLeft();
                diff += std::abs(qGray(own.pixel(local)) - qGray(after.pixel(x, y)));
                ++n;
            }
        EXPECT_LT(diff / std::max(1, n), 6.0) << "something draws over the sheet";
        screen.reset();
        test::settle();
    }
}

// The surfaces of the window composed above every plain widget that are
// shown, outside the sheets themselves.
QStringList surfacesOnTopShown(QWidget* window) {
    QStringList shown;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->testAttribute(Qt::WA_AlwaysStackOnTop) || !w->isVisible()) continue;
        bool inSheet = false;
        for (QWidget* p = w; p && !inSheet; p = p->parentWidget())
            inSheet = p->property("mdSheetOverlay").toBool();
        if (!inSheet) shown << QString::fromLatin1(w->metaObject()->className());
    }
    return shown;
}

// A short score of two staves, open in the rig and in playback.
void openEntertainer(test::ViewerRig& v, ViewMode mode) {
    const QString xml = QString::fromUtf8(
        test::readFile(assetPath(QStringLiteral("assets/scores/the-entertainer.musicxml"))));
    v.openScore(xml, QStringLiteral("default-1"));
    v.rig.load(xml);
    v.viewer.setViewMode(mode);
}

TEST(ViewerOverlays, TheRollsHandsPageStaysUnderEverySheetUntilTheLastHasClosed) {
    // The roll with its real hands page, which draws the keyboard strip when
    // it can: composed above every plain widget of the window, it would lie
    // over a sheet too.
    host::installWebViewTransparency();
    test::ViewerRig v(16);
    openEntertainer(v, ViewMode::combined);
    test::RealPageParts parts(v);
    ScoreViewerScreenDeps& deps = parts.deps;
    deps.makeRoll = [&](QWidget* parent) -> RollSlot* {
        PianoRollModeDeps roll;
        roll.playback = &v.playback();
        roll.makeHands = defaultHandsLayerFactory(v.playback());
        return new PianoRollMode(roll, parent);
    };
    auto screen = std::make_unique<ScoreViewerScreen>(deps);
    screen->resize(1280, 720);
    screen->show();
    ASSERT_TRUE(test::waitUntil([&] { return v.viewer.state().isScoreLoaded; }, 60000));
    auto* hands = screen->findChild<QWebEngineView*>(QStringLiteral("hands-overlay-webview-key"));
    ASSERT_TRUE(hands);
    ASSERT_TRUE(test::waitUntil([&] { return !surfacesOnTopShown(screen.get()).isEmpty(); }, 60000))
        << "the hands page is not composed on top";

    screen->panel()->showMoreOptionsSheet();
    QWidget* options = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        options = screen->findChild<QWidget*>(QStringLiteral("more-options-sheet"));
        return options && options->isVisible();
    }));
    EXPECT_TRUE(surfacesOnTopShown(screen.get()).isEmpty())
        << "over the options sheet: " << surfacesOnTopShown(screen.get()).join(u' ').toStdString();

    // The video sheet opened from the options sheet, and the options sheet
    // closed under it.
    auto* more = dynamic_cast<MoreOptionsSheet*>(options);
    ASSERT_TRUE(more);
    more->tapExportVideo();
    QWidget* video = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        video = screen->findChild<QWidget*>(QStringLiteral("fake-video-sheet"));
        return video && video->isVisible();
    }));
    QPointer<QWidget> optionsOverlay = options->parentWidget()->parentWidget();
    QTest::mousePress(optionsOverlay, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_TRUE(test::waitUntil([&] { return !optionsOverlay || !optionsOverlay->isVisible(); }));
    pause(100);
    EXPECT_TRUE(surfacesOnTopShown(screen.get()).isEmpty())
        << "over the video sheet: " << surfacesOnTopShown(screen.get()).join(u' ').toStdString();

    QTest::mousePress(video->parentWidget()->parentWidget(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(test::waitUntil([&] { return !surfacesOnTopShown(screen.get()).isEmpty(); }))
        << "the hands page stays hidden after the sheets closed";
    screen.reset();
    test::settle();
}

TEST(ViewerOverlays, TheBarrierStillShowsThePageAfterTheWindowChangesSize) {
    // The page draws nothing while the barrier covers it, so a picture of
    // the window taken after a change of size would have no page in it.
    host::installWebViewTransparency();
    test::ViewerRig v(16);
    openEntertainer(v, ViewMode::score);
    test::RealPageParts parts(v);
    ScoreViewerScreenDeps& deps = parts.deps;
    auto screen = std::make_unique<ScoreViewerScreen>(deps);
    screen->resize(1280, 720);
    screen->show();
    ASSERT_TRUE(test::waitUntil([&] { return v.viewer.state().isScoreLoaded; }, 60000));
    pause(800);
    auto* web = screen->findChild<QWebEngineView*>();
    ASSERT_TRUE(web && web->isVisible());
    screen->panel()->showMoreOptionsSheet();
    QWidget* sheet = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        sheet = screen->findChild<QWidget*>(QStringLiteral("more-options-sheet"));
        return sheet && sheet->isVisible();
    }));
    // A band of the page beside the sheet, where the paper lies dimmed by
    // the barrier (about half its white).
    const auto dimmedPaper = [&](QSize size) {
        const QImage shown = surface(screen.get());
        if (shown.size() != size) return false;
        const QRect page = inWindow(web);
        const QRect band(page.left() + 20, page.top() + 20, 120, std::min(200, page.height() - 40));
        const double l = meanLuminance(shown, band);
        return l > 60 && l < 200;
    };
    ASSERT_TRUE(test::waitUntil([&] { return dimmedPaper(QSize(1280, 720)); }, 10000));
    screen->resize(1100, 700);
    EXPECT_TRUE(test::waitUntil([&] { return dimmedPaper(QSize(1100, 700)); }, 10000))
        << "the page is missing under the barrier";
    keep(surface(screen.get()), QStringLiteral("options-sheet-after-resize"));
    screen.reset();
    test::settle();
}

}  // namespace
}  // namespace md
