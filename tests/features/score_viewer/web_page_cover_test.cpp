#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "features/omr/providers/omr_notifier.h"
#include "features/score_viewer/bridge/engine_web_view_controller.h"
#include "features/score_viewer/data/engraved_page_store.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "features/score_viewer/real_page_screen_fixture.h"
#include "features/score_viewer/screens/score_viewer_screen.h"
#include "features/score_viewer/viewer_rig.h"
#include "features/score_viewer/web_page_fixture.h"
#include "features/score_viewer/widgets/engraved_page_picture.h"
#include "features/score_viewer/widgets/music_webview.h"
#include "features/score_viewer/widgets/prestarted_score_page.h"
#include "support/image_compare.h"
#include "support/test_support.h"

namespace md {
namespace {

// Two measures with a title: its ink sits near the top of the page.
QString coverScore(const QString& step) {
    return QStringLiteral(
               "<?xml version=\"1.0\"?><score-partwise version=\"4.0\"><work><work-title>Cover"
               "</work-title></work><part-list><score-part id=\"P1\"><part-name>P</part-name>"
               "</score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes>"
               "<divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
               "<clef><sign>G</sign><line>2</line></clef></attributes><note><pitch><step>%1"
               "</step><octave>4</octave></pitch><duration>4</duration><type>whole</type></note>"
               "</measure><measure number=\"2\"><note><pitch><step>%1</step><octave>5</octave>"
               "</pitch><duration>4</duration><type>whole</type></note></measure></part>"
               "</score-partwise>")
        .arg(step);
}

// One whole note a measure: long enough to scroll.
QString longScore(int measures) {
    QString body;
    for (int m = 1; m <= measures; ++m)
        body += QStringLiteral("<measure number=\"%1\">%2<note><pitch><step>C</step><octave>5"
                               "</octave></pitch><duration>4</duration><type>whole</type></note>"
                               "</measure>")
                    .arg(m)
                    .arg(m == 1 ? QStringLiteral("<attributes><divisions>1</divisions><time><beats>4"
                                                 "</beats><beat-type>4</beat-type></time><clef>"
                                                 "<sign>G</sign><line>2</line></clef></attributes>")
                                : QString());
    return QStringLiteral("<?xml version=\"1.0\"?><score-partwise version=\"4.0\"><part-list>"
                          "<score-part id=\"P1\"><part-name>P</part-name></score-part>"
                          "</part-list><part id=\"P1\">") +
           body + QStringLiteral("</part></score-partwise>");
}

// Opaque dark pixels inside the page's white sheet, above where the
// add-page control of an empty page sits.
int inkAtTheTop(const QImage& picture) {
    const QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    const double dpr = picture.devicePixelRatio();
    int ink = 0;
    for (int y = int(24 * dpr); y < int(110 * dpr) && y < img.height(); ++y)
        for (int x = int(24 * dpr); x < img.width() - int(24 * dpr); ++x) {
            const QRgb p = img.pixel(x, y);
            if (qAlpha(p) > 200 && qGray(p) < 110) ++ink;
        }
    return ink;
}

using CoverScreen = test::RealPageScreen;

// Pictures kept in and shown from `store`, of untransposed scores.
ScorePageServices keepingServices(const EngravedPageStore& store) {
    ScorePageServices services = test::quietPageServices();
    services.keptPage = [&store](const EngravedPageKey& key) { return store.find(key); };
    services.keepPage = [&store](EngravedPageKey key, QImage picture) { store.keep(key, picture); };
    services.transposition = [] { return 0; };
    return services;
}

void closeCoverScreen(test::ViewerRig& rig, CoverScreen& shown) {
    shown.screen.reset();
    test::waitUntil([&] { return !rig.viewer.state().isAttached(); }, 5000);
}

// Whether the view loads its own page or takes the one started early (and
// already showing its empty page).
TEST(ScorePageCover, ThePageIsUncoveredOnlyWithItsFirstSystemsOnScreen) {
    for (const bool startedEarly : {false, true}) {
        SCOPED_TRACE(startedEarly ? "page started early" : "own page");
        struct Reset {
            ~Reset() { PrestartedScorePage::resetForTesting(); }
        } reset;
        if (startedEarly) {
            PrestartedScorePage::start(kScorePageAsset);
            ASSERT_TRUE(test::waitUntil([] { return PrestartedScorePage::isReady(); }, 30000));
        }
        test::ViewerRig rig;
        rig.openScore(coverScore(QStringLiteral("C")), QStringLiteral("rec-cover"));
        CoverScreen shown(rig, test::quietPageServices());
        ASSERT_NE(shown.webview, nullptr);
        MusicWebview* webview = shown.webview;
        EXPECT_EQ(PrestartedScorePage::waitingPage(), nullptr);

        // What the window shows at the first moment the page is no longer covered.
        std::optional<QImage> uncovered;
        QObject probe;
        QObject::connect(&rig.viewer, &NotifierBase::changed, &probe, [&] {
            if (uncovered || webview->isPlaceholderShown() || webview->isErrorOverlayShown())
                return;
            uncovered = webview->webView()->grab().toImage();
        });
        ASSERT_TRUE(test::waitUntil([&] { return rig.viewer.state().isScoreLoaded; }, 30000));
        ASSERT_TRUE(uncovered);
        // The fully drawn page has ink there, so the check can tell.
        ASSERT_TRUE(test::waitUntil(
            [&] { return inkAtTheTop(webview->webView()->grab().toImage()) > 50; }, 10000));
        EXPECT_GT(inkAtTheTop(*uncovered), 50) << "the empty page showed before the score";
        closeCoverScreen(rig, shown);
    }
}

TEST(ScorePageCover, ASecondOpenShowsTheKeptPictureOfTheSameRevisionOnly) {
    QTemporaryDir dir;
    const EngravedPageStore store(dir.path(), 1 << 30);
    ScorePageServices services = keepingServices(store);
    services.storedTitle = [](const QString& id) {
        return id == QStringLiteral("rec-kept") ? QStringLiteral("Kept Title") : QString();
    };
    auto keptFiles = [&] { return QDir(dir.path()).entryList({QStringLiteral("*.png")}); };

    test::ViewerRig rig;
    const QString score = coverScore(QStringLiteral("E"));
    rig.openScore(score, QStringLiteral("rec-kept"));
    {
        CoverScreen first(rig, services);
        EXPECT_FALSE(first.webview->isKeptPictureShown());
        // The placeholder has the record's title with it too.
        EXPECT_TRUE(first.webview->isPlaceholderShown());
        EXPECT_EQ(rig.viewer.state().scoreTitle, QStringLiteral("Kept Title"));
        ASSERT_TRUE(test::waitUntil([&] { return keptFiles().size() == 1; }, 30000));
        closeCoverScreen(rig, first);
    }

    // The same revision again: its picture shows before the page is even ready.
    CoverScreen second(rig, services);
    MusicWebview* webview = second.webview;
    ASSERT_TRUE(test::waitUntil([&] { return webview->isKeptPictureShown(); }, 5000));
    EXPECT_FALSE(rig.viewer.state().isReady);
    EXPECT_FALSE(webview->isPlaceholderShown());
    EXPECT_GT(inkAtTheTop(webview->keptPicture()->picture()), 50);
    // The header has the record's title with it, as the live page will.
    EXPECT_EQ(rig.viewer.state().scoreTitle, QStringLiteral("Kept Title"));
    // It stays until the live page has drawn it all, and the live page then
    // shows what the picture showed.
    ASSERT_TRUE(test::waitUntil([&] { return !webview->isKeptPictureShown(); }, 30000));
    EXPECT_TRUE(rig.viewer.state().isScoreLoaded);
    EXPECT_FALSE(webview->isPlaceholderShown());
    const QImage kept = webview->keptPicture()->picture();
    EXPECT_LE(test::largestChannelDifference(webview->webView()->grab().toImage(), kept), 8);
    EXPECT_EQ(rig.viewer.state().scoreTitle, QStringLiteral("Kept Title"));
    closeCoverScreen(rig, second);

    struct Case {
        const char* what;
        QString xml;
        QSize size;
    };
    const Case others[] = {
        {"another revision of the score", coverScore(QStringLiteral("G")), {900, 700}},
        {"another width", score, {700, 700}},
    };
    qsizetype expectedFiles = 1;
    for (const Case& c : others) {
        SCOPED_TRACE(c.what);
        rig.openScore(c.xml, QStringLiteral("rec-kept"));
        CoverScreen other(rig, services, c.size);
        bool pictured = false;
        QObject probe;
        QObject::connect(&rig.viewer, &NotifierBase::changed, &probe,
                         [&] { pictured = pictured || other.webview->isKeptPictureShown(); });
        test::settle();
        EXPECT_FALSE(other.webview->isKeptPictureShown());
        EXPECT_TRUE(other.webview->isPlaceholderShown());
        ASSERT_TRUE(test::waitUntil([&] { return rig.viewer.state().isScoreLoaded; }, 30000));
        // Kept beside the first picture, which stays for its own revision and width.
        ++expectedFiles;
        ASSERT_TRUE(test::waitUntil([&] { return keptFiles().size() == expectedFiles; }, 30000))
            << keptFiles().join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(pictured);
        closeCoverScreen(rig, other);
    }
}

// A score too long to hash at once on the window's thread: its picture is
// looked up (and kept) by the same revision once a worker has hashed it.
TEST(ScorePageCover, AVeryLongScoreIsHashedOffTheWindowsThread) {
    QTemporaryDir dir;
    const EngravedPageStore store(dir.path(), 1 << 30);
    ScorePageServices services = keepingServices(store);
    std::vector<EngravedPageKey> lookedUp;
    services.keptPage = [&](const EngravedPageKey& key) {
        lookedUp.push_back(key);
        return store.find(key);
    };
    const QString score =
        coverScore(QStringLiteral("C"))
            .replace(QStringLiteral("<part-list>"),
                     QStringLiteral("<!--") +
                         QString(EngravedPageKey::kHashedOnAWorkerFrom, QLatin1Char('x')) +
                         QStringLiteral("--><part-list>"));
    test::ViewerRig rig;
    rig.openScore(score, QStringLiteral("rec-long"));
    CoverScreen shown(rig, services);
    EXPECT_TRUE(lookedUp.empty()) << "hashed before the window could go on";
    ASSERT_TRUE(test::waitUntil([&] { return !lookedUp.empty(); }, 10000));
    const QByteArray revision = EngravedPageKey::revisionOf(score);
    EXPECT_EQ(lookedUp.front().revision, revision);
    ASSERT_TRUE(test::waitUntil(
        [&] { return !QDir(dir.path()).entryList({QStringLiteral("*.png")}).isEmpty(); }, 30000));
    EXPECT_TRUE(QDir(dir.path())
                    .entryList({QStringLiteral("*.png")})
                    .first()
                    .startsWith(QString::fromLatin1(revision)));
    closeCoverScreen(rig, shown);
}

// A start on a score with a kept picture holds the page back: the window's
// first frame shows the picture with no page (nor web engine) behind it,
// and the page started after that frame is the one the view takes.
TEST(ScorePageCover, AHeldPageStartsAfterTheFirstFrameThatShowsThePicture) {
    QTemporaryDir dir;
    const EngravedPageStore store(dir.path(), 1 << 30);
    ScorePageServices services = keepingServices(store);
    test::ViewerRig rig;
    rig.openScore(coverScore(QStringLiteral("E")), QStringLiteral("rec-held"));
    {
        CoverScreen first(rig, services);
        ASSERT_TRUE(test::waitUntil(
            [&] { return !QDir(dir.path()).entryList({QStringLiteral("*.png")}).isEmpty(); },
            30000));
        closeCoverScreen(rig, first);
    }

    struct Reset {
        ~Reset() { PrestartedScorePage::resetForTesting(); }
    } reset;
    PrestartedScorePage::holdUntilFirstFrame();
    test::LogCapture log;
    // Made and drawn before it is mapped, as the program's window is.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    window.resize(900, 700);
    window.winId();  // its native window made, not yet mapped
    ScoreViewerScreenDeps deps;
    deps.controls = rig.deps();
    MusicWebview* webview = nullptr;
    deps.makePage = [&](QWidget* parent) {
        webview = new MusicWebview(rig.viewer, rig.scores, services, parent);
        return webview;
    };
    column->addWidget(new ScoreViewerScreen(deps, &window));
    QImage offScreen(window.size(), QImage::Format_ARGB32_Premultiplied);
    window.render(&offScreen);
    ASSERT_NE(webview, nullptr);
    EXPECT_TRUE(webview->isKeptPictureShown());
    EXPECT_FALSE(webview->isPlaceholderShown());
    EXPECT_FALSE(webview->webView()->isVisibleTo(webview));
    EXPECT_FALSE(rig.viewer.state().isAttached()) << "a page was made before the first frame";
    EXPECT_EQ(PrestartedScorePage::waitingPage(), nullptr);

    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return rig.viewer.state().isScoreLoaded; }, 30000));
    EXPECT_FALSE(PrestartedScorePage::isHeldForFirstFrame());
    EXPECT_EQ(PrestartedScorePage::waitingPage(), nullptr) << "a second page was left loading";
    EXPECT_EQ(rig.viewer.state().controller, webview->controller());
    EXPECT_TRUE(log.contains(QStringLiteral("the score page started early is taken")));
    // The live page, once it has drawn the score, shows what the picture did.
    ASSERT_TRUE(test::waitUntil([&] { return !webview->isKeptPictureShown(); }, 30000));
    EXPECT_LE(test::largestChannelDifference(webview->webView()->grab().toImage(),
                                             webview->keptPicture()->picture()),
              8);
}

// The key control already says the new key when a transposed score opens
// again: no picture of it in the stored key shows, and the first systems on
// screen are in the key it plays in, not drawn in the stored key first.
TEST(ScorePageCover, AScoreReopenedInAnotherKeyShowsItsFirstSystemsInThatKey) {
    QTemporaryDir dir;
    const EngravedPageStore store(dir.path(), 1 << 30);
    test::ViewerRig rig;
    ScorePageServices services = keepingServices(store);
    services.transposition = [&] { return rig.playback().state().semitoneOffset; };
    auto keptFiles = [&] { return QDir(dir.path()).entryList({QStringLiteral("*.png")}); };

    rig.openScore(coverScore(QStringLiteral("E")), QStringLiteral("rec-key"));
    {
        CoverScreen first(rig, services);
        ASSERT_TRUE(test::waitUntil([&] { return keptFiles().size() == 1; }, 30000));
        closeCoverScreen(rig, first);
    }
    rig.playback().setSemitone(2);

    CoverScreen second(rig, services);
    MusicWebview* webview = second.webview;
    bool pictured = false;
    std::optional<QImage> uncovered;
    QObject probe;
    QObject::connect(&rig.viewer, &NotifierBase::changed, &probe, [&] {
        pictured = pictured || webview->isKeptPictureShown();
        if (uncovered || webview->isPlaceholderShown() || webview->isKeptPictureShown() ||
            webview->isErrorOverlayShown())
            return;
        uncovered = webview->webView()->grab().toImage();
    });
    ASSERT_TRUE(test::waitUntil([&] { return rig.viewer.state().isScoreLoaded; }, 30000));
    ASSERT_TRUE(uncovered);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return test::evalJs(webview->webView()->page(), QStringLiteral("engravingSettled()"))
                .toBool();
        },
        20000));
    test::settle();
    EXPECT_FALSE(pictured) << "the picture of the stored key was shown";
    const QImage transposed = webview->webView()->grab().toImage();
    EXPECT_LE(test::largestChannelDifference(*uncovered, transposed), 8)
        << "the first systems showed in the stored key before the page moved them";
    closeCoverScreen(rig, second);
}

// A long score goes on being drawn below its first systems after they are
// shown; the scroll bar, the one thing on screen that would change with it,
// shows only while the score scrolls.
TEST(ScorePageCover, TheScrollBarShowsOnlyWhileTheScoreScrolls) {
    test::ViewerRig rig;
    rig.openScore(longScore(64), QStringLiteral("rec-long"));
    CoverScreen shown(rig, test::quietPageServices());
    QWebEngineView* view = shown.webview->webView();
    ASSERT_TRUE(test::waitUntil([&] { return rig.viewer.state().isWholeScoreDrawn; }, 30000));
    const QString scroller = QStringLiteral("document.getElementById('score-scroll')");
    ASSERT_TRUE(test::evalJs(view->page(), scroller + QStringLiteral(".scrollHeight > ") + scroller +
                                               QStringLiteral(".clientHeight + 200"))
                    .toBool())
        << "the score does not scroll";
    // The strip at the view's right edge where the bar sits.
    const auto bar = [&] {
        const QImage shot = view->grab().toImage();
        const int width = int(15 * shot.devicePixelRatio());
        return shot.copy(shot.width() - width, 0, width, shot.height());
    };
    const auto uniform = [](const QImage& img) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != img.pixel(0, 0)) return false;
        return true;
    };
    test::settle();
    const QImage idle = bar();
    EXPECT_TRUE(uniform(idle)) << "a bar shows while nothing scrolls";
    test::evalJs(view->page(), scroller + QStringLiteral(".scrollTop = 300"));
    ASSERT_TRUE(test::waitUntil([&] { return !uniform(bar()); }, 5000)) << "no bar while scrolling";
    EXPECT_TRUE(test::waitUntil([&] { return bar() == idle; }, 5000)) << "the bar stays after";
    closeCoverScreen(rig, shown);
}

// On a busy machine the view can show the page's last frame a while after
// the page says it is drawn; the picture kept is the page as it settles.
TEST(ScorePageCover, ThePictureKeptIsThePageAsItSettles) {
    ScorePageServices services = test::quietPageServices();
    std::optional<QImage> kept;
    int keeps = 0;
    services.keepPage = [&](EngravedPageKey, QImage picture) {
        kept = std::move(picture);
        ++keeps;
    };
    services.transposition = [] { return 0; };

    test::ViewerRig rig;
    rig.openScore(coverScore(QStringLiteral("E")), QStringLiteral("rec-late"));
    CoverScreen shown(rig, services);
    // The sheet changes once more right after the page says it is drawn, as
    // a frame reaching the view late would.
    bool changed = false;
    QObject probe;
    QObject::connect(&rig.viewer, &NotifierBase::changed, &probe, [&] {
        if (changed || !rig.viewer.state().isWholeScoreDrawn) return;
        changed = true;
        shown.webview->webView()->page()->runJavaScript(QStringLiteral(
            "document.getElementById('score-container').style.background = '#C03030';"));
    });
    ASSERT_TRUE(test::waitUntil([&] { return kept.has_value(); }, 30000));
    ASSERT_TRUE(changed);
    const auto sheetIsRed = [&] {
        const QImage view = shown.webview->webView()->grab().toImage();
        const double dpr = view.devicePixelRatio();
        const QColor c = view.pixelColor(int(40 * dpr), int(40 * dpr));
        return c.red() > 150 && c.green() < 100;
    };
    ASSERT_TRUE(test::waitUntil(sheetIsRed, 10000));
    EXPECT_LE(test::largestChannelDifference(shown.webview->webView()->grab().toImage(), *kept), 8)
        << "the picture kept is not the page as it settled";
    test::settle();
    EXPECT_EQ(keeps, 1);
    closeCoverScreen(rig, shown);
}

// The roll view hides the page's sheet: a picture taken then was an empty
// page, shown over the score at its next opening.
TEST(ScorePageCover, NoPictureIsKeptWhileTheRollViewHidesThePage) {
    ScorePageServices services = test::quietPageServices();
    std::vector<QImage> kept;
    services.keepPage = [&](EngravedPageKey, QImage picture) {
        kept.push_back(std::move(picture));
    };
    services.transposition = [] { return 0; };

    test::ViewerRig rig;
    rig.openScore(coverScore(QStringLiteral("E")), QStringLiteral("rec-roll"));
    CoverScreen shown(rig, services);
    bool switched = false;
    QObject probe;
    QObject::connect(&rig.viewer, &NotifierBase::changed, &probe, [&] {
        if (switched || !rig.viewer.state().isWholeScoreDrawn) return;
        switched = true;
        QTimer::singleShot(0, &probe, [&] { rig.viewer.setViewMode(ViewMode::roll); });
    });
    ASSERT_TRUE(test::waitUntil([&] { return switched; }, 30000));
    // Past the time the looks at a shown page take to agree.
    test::waitUntil([&] { return !kept.empty(); }, 4000);
    EXPECT_TRUE(kept.empty()) << "a picture was kept of the hidden page";
    rig.viewer.setViewMode(ViewMode::combined);
    ASSERT_TRUE(test::waitUntil([&] { return !kept.empty(); }, 30000));
    EXPECT_GT(inkAtTheTop(kept.back()), 50);
    closeCoverScreen(rig, shown);
}

}  // namespace
}  // namespace md
