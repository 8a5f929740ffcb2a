/*
 * Opens the real score screen, web engine included, and plays the parts around it. A score put
 * into an OmrNotifier is loaded by the screen into its page; what follows is read from the
 * ScoreViewerNotifier's state, from the screen's widgets and by scripts run in the page. The page
 * works asynchronously, so the tests wait for a state with a deadline before they check anything
 * that depends on it. The notifiers and the maps behind the services are declared before the
 * screen, as it uses them until it is destroyed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <cmath>
#include <QWebEngineView>
#include <map>

#include "features/omr/providers/omr_notifier.h"
#include "features/score_viewer/bridge/engine_web_view_controller.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "features/score_viewer/screens/score_page_screen.h"
#include "features/score_viewer/widgets/music_webview.h"
#include "web_page_fixture.h"

namespace md {
namespace {

Task<> stored() {
    co_return;
}

QString suiteFile(const QString& name) {
    return QString::fromUtf8(
        test::readFile(test::sharedTestDataPath(QStringLiteral("musicxml/") + name)));
}

// Set MELODRIFT_SCREENSHOT_DIR to keep pictures of the screen as it goes.
void screenshot(QWidget& w, const char* name) {
    // Unset or empty, the variable costs nothing: no folder is made and no time is spent waiting.
    const QString dir = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    // A condition that never holds turns waitUntil into a plain pause, here and further down.
    test::waitUntil([] { return false; }, 300);  // let the compositor catch up
    w.grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

TEST(ScorePageScreen, ShowsTheCurrentScoreEngravedAndKeepsItsThumbnail) {
    OmrNotifier scores;
    OmrResult first;
    first.musicXml = suiteFile(QStringLiteral("01a-Pitches-Pitches.xml"));
    first.id = QStringLiteral("rec-1");
    first.hash = QStringLiteral("rec-1");
    // Set before the screen exists, so the screen has to pick up the score that is already current
    // and cannot rely on hearing of a change.
    scores.setResult(first);

    std::map<QString, QString> thumbnails;
    ScorePageServices services;
    services.thumbnailDelayMs = 0;
    services.storedTitle = [](const QString&) { return QString(); };
    services.storedThumbnail = [&](const QString& id) -> std::optional<QString> {
        if (!thumbnails.count(id)) return std::nullopt;
        return thumbnails[id];
    };
    services.updateThumbnail = [&](QString id, QString data) {
        thumbnails[id] = data;
        return stored();
    };
    ScoreViewerNotifier viewer{ZoomPreference{}};

    auto screen = std::make_unique<ScorePageScreen>(scores, viewer, services);
    screen->resize(1000, 760);
    screen->show();
    // Checked straight after show(), before the first wait gives the page time to draw.
    EXPECT_TRUE(screen->musicWebview()->isPlaceholderShown());
    ASSERT_TRUE(test::waitUntil([&] { return viewer.state().isScoreLoaded; }, 30000));
    EXPECT_FALSE(screen->musicWebview()->isPlaceholderShown());
    EXPECT_EQ(screen->musicWebview()->webView()->objectName(), QStringLiteral("music-webview-key"));
    // The title is reported later than the loaded state, so it needs its own wait.
    ASSERT_TRUE(test::waitUntil(
        [&] { return viewer.state().scoreTitle != QStringLiteral("Untitled Score"); }, 30000));
    // The stored title is empty, so this one was read from the score by the page.
    EXPECT_EQ(screen->shownTitle(), QStringLiteral("Pitches and accidentals"));
    ASSERT_TRUE(
        test::waitUntil([&] { return thumbnails.count(QStringLiteral("rec-1")) > 0; }, 20000));
    // The stored text is base64 and must decode to a real picture, not merely be present.
    EXPECT_FALSE(QImage::fromData(QByteArray::fromBase64(thumbnails["rec-1"].toLatin1())).isNull());
    screenshot(*screen, "1-loaded");

    // Playback's door to the page.
    QWebEnginePage* page = screen->musicWebview()->webView()->page();
    test::run(viewer.setCursor(5, 2));
    EXPECT_EQ(test::evalJs(page, QStringLiteral("cursorState().measure")).toInt(), 5);
    screenshot(*screen, "2-cursor-moved");
    test::run(viewer.setTranspose(2));
    // Long scores are drawn again slice by slice; the cursor comes back with its slice.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            // cursorState() can be null while the score is drawn again. The guard then gives null,
            // which toInt() turns into 0, so the wait goes on until measure 5 is back.
            return test::evalJs(page, QStringLiteral("cursorState() && cursorState().measure"))
                       .toInt() == 5;
        },
        20000));
    // Makes sure the score was long enough to be cut, or the wait above would have proved nothing
    // about slices.
    EXPECT_GT(test::evalJs(page, QStringLiteral("cursorState().slices")).toInt(), 1);
    screenshot(*screen, "3-transposed");
    test::run(viewer.setTranspose(0));

    // A new current score replaces the one shown.
    OmrResult second;
    second.musicXml = suiteFile(QStringLiteral("43a-PianoStaff.xml"));
    second.id = QStringLiteral("rec-2");
    // A picture this long counts as good enough, so no capture is asked for and the check further
    // down must find it unchanged.
    thumbnails["rec-2"] = QString(6000, 'x');
    scores.setResult(second);
    // The flag has to fall first: still set from the first score, it would let the next wait pass
    // at once.
    ASSERT_TRUE(test::waitUntil([&] { return !viewer.state().isScoreLoaded; }, 5000));
    ASSERT_TRUE(test::waitUntil([&] { return viewer.state().isScoreLoaded; }, 30000));
    EXPECT_EQ(test::evalJs(page, QStringLiteral("cursorState().midis")).toList(),
              (QVariantList{47, 65}));
    EXPECT_EQ(thumbnails["rec-2"], QString(6000, 'x'));

    screen.reset();
    // The viewer may be detached only after the destructor has returned, so events are given time
    // to run; the expectation below does the judging.
    test::waitUntil([&] { return !viewer.state().isAttached(); }, 2000);
    EXPECT_FALSE(viewer.state().isAttached());
}

// Both screens share one viewer. The newer one attaches its page while the older still lives, so
// the older one's destructor must leave an attachment that is no longer its own.
TEST(ScorePageScreen, AScreenReplacedByAnotherLeavesTheNewPageAttached) {
    OmrNotifier scores;
    ScoreViewerNotifier viewer{ZoomPreference{}};
    auto leaving = std::make_unique<ScorePageScreen>(scores, viewer, ScorePageServices{});
    // A route replaced by itself: the new screen is made before the old goes.
    auto coming = std::make_unique<ScorePageScreen>(scores, viewer, ScorePageServices{});
    leaving.reset();
    // Gives a detachment queued by the leaving screen the chance to arrive before the check.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(viewer.state().controller, coming->musicWebview()->controller());
    coming.reset();
    test::waitUntil([&] { return !viewer.state().isAttached(); }, 2000);
    EXPECT_FALSE(viewer.state().isAttached());
}

// Relative luminance of an sRGB colour, from 0 for black to 1 for white: each channel is made
// linear first, then weighted by how bright the eye finds it.
double luminance(QColor c) {
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
// From 1 for equal colours to 21 for black and white, (1 + 0.05) / (0 + 0.05). The order of the
// two colours makes no difference.
double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ScorePageScreen, HeaderReadsOnItsBackgroundAndNoBrowserMenuOpens) {
    // The app's default font is pixel-sized, as the theme installs it.
    const QFont appFont = QApplication::font();
    // A font set in pixels reports a point size of -1. Code that computes a new point size from it
    // makes Qt warn about "Point size", which is what the message check below looks for.
    QFont pixelFont = appFont;
    pixelFont.setPixelSize(14);
    QApplication::setFont(pixelFont);
    // Static because the message handler is a plain function pointer and its lambda can capture
    // nothing; cleared so that a repeated run starts empty.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
            warnings.append(m);
        });

    OmrNotifier scores;
    OmrResult score;
    score.musicXml = suiteFile(QStringLiteral("43a-PianoStaff.xml"));
    score.id = QStringLiteral("rec-9");
    scores.setResult(score);
    ScorePageServices services;
    services.storedTitle = [](const QString&) { return QStringLiteral("Nocturne in E flat"); };
    services.storedThumbnail = [](const QString&) { return QString(6000, 'x'); };
    ScoreViewerNotifier viewer{ZoomPreference{}};
    auto screen = std::make_unique<ScorePageScreen>(scores, viewer, services);
    // Only the screen's construction is watched. Handler and font are put back before the first
    // check, so a failure cannot leave them changed for other tests.
    qInstallMessageHandler(previous);
    QApplication::setFont(appFont);
    for (const QString& w : warnings) EXPECT_FALSE(w.contains(QStringLiteral("Point size"))) << w.toStdString();

    screen->resize(1000, 700);
    screen->show();
    ASSERT_TRUE(test::waitUntil([&] { return viewer.state().isScoreLoaded; }, 30000));
    ASSERT_TRUE(test::waitUntil([&] { return screen->shownTitle() == QStringLiteral("Nocturne in E flat"); },
                                10000))
        << screen->shownTitle().toStdString();

    auto* title = screen->findChild<QLabel*>(QStringLiteral("score-title"));
    ASSERT_NE(title, nullptr);
    const QImage header = screen->grab(title->geometry()).toImage();
    // The corner pixel stands for the background.
    const QColor background = header.pixelColor(2, 2);
    // Smoothed glyph edges blend into the background, so the strongest contrast of all the pixels
    // is taken as that of the text colour itself.
    double best = 1;
    for (int y = 0; y < header.height(); ++y)
        for (int x = 0; x < header.width(); ++x)
            best = std::max(best, contrast(header.pixelColor(x, y), background));
    EXPECT_GE(best, 7.0) << "title on its background";
    screenshot(*screen, "header");

    // A right click on the page opens nothing.
    QWidget* surface = screen->musicWebview()->webView()->focusProxy();
    ASSERT_NE(surface, nullptr);
    const QPoint at = surface->rect().center();
    QTest::mousePress(surface, Qt::RightButton, {}, at);
    QTest::mouseRelease(surface, Qt::RightButton, {}, at);
    // Simulated mouse buttons do not bring the context menu event that a real right click does, so
    // it is sent by hand.
    QContextMenuEvent menuKey(QContextMenuEvent::Mouse, at, surface->mapToGlobal(at));
    QApplication::sendEvent(surface, &menuKey);
    // A menu would open only after the page has answered, so it is given time to appear.
    test::waitUntil([] { return false; }, 1500);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && qobject_cast<QMenu*>(w)) << "a context menu opened";
    screenshot(*screen, "right-click");
}

}  // namespace
}  // namespace md
