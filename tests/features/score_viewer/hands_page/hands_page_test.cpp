// The real hands page in a web view. WebGL needs Mesa's software renderer,
// which Chromium only uses past its blocklist and only with a display, so
// these tests run under xvfb-run, as the suite always does.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QWebEngineView>

#include "core/assets.h"
#include "features/score_viewer/bridge/app_web_pages.h"
#include "features/score_viewer/bridge/engine_web_view_controller.h"
#include "features/score_viewer/bridge/js_bridge.h"
#include "features/score_viewer/providers/hands_overlay_controller.h"
#include "features/score_viewer/web_page_fixture.h"

namespace md {
namespace {

// Before the engine starts: the GPU blocklist off, and a real display when there is one.
const bool kWebGlFlags = [] {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--ignore-gpu-blocklist --no-sandbox");
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}();

class HandsPage : public ::testing::Test {
protected:
    static inline QWebEngineView* view = nullptr;
    static inline AppWebPage* page = nullptr;
    static inline std::shared_ptr<EngineWebViewController> controller;
    static inline test::HandlerCalls* handlers = nullptr;

    static void SetUpTestSuite() {
        Q_UNUSED(kWebGlFlags);
        handlers = new test::HandlerCalls;
        view = new QWebEngineView;
        page = new AppWebPage(view);
        view->setPage(page);
        controller = std::make_shared<EngineWebViewController>(page);
        JsHandlerTable table;
        for (const char* name : {"onHandsReady", "onHandsLoaded", "onLog"})
            table.emplace_back(QString::fromLatin1(name),
                               handlers->recorder(QString::fromLatin1(name)));
        registerJsHandlers(controller, table);
        view->resize(700, 440);
        view->show();
        page->openAppPage(kHandsPageAsset);
        ASSERT_TRUE(handlers->waitFor(QStringLiteral("onHandsReady"), 1)) << "no onHandsReady";
    }
    static void TearDownTestSuite() {
        controller.reset();
        delete view;
        delete handlers;
    }
    void call(const QString& name, QVariantList args = {}) {
        test::run(callWebViewFunction(controller, name, std::move(args)));
    }
};

TEST_F(HandsPage, OffersEveryFunctionAndACanvasC) {
    for (const char* fn : {"clearReadyInterval", "loadHandModel", "setVisible", "setKeyboardLayout",
                           "loadTimeline", "setTranspose", "setPlay", "syncPosition",
                           "initRenderer", "renderFrameAt", "renderFramesAt"})
        EXPECT_EQ(test::evalJs(page, QStringLiteral("typeof window.%1").arg(QLatin1String(fn)))
                      .toString(),
                  QStringLiteral("function"))
            << fn;
    EXPECT_TRUE(test::evalJs(page, QStringLiteral("!!document.getElementById('c')")).toBool());
}

TEST_F(HandsPage, StopsRepeatingReadyWhenAsked) {
    call(QStringLiteral("clearReadyInterval"));
    test::waitUntil([] { return false; }, 300);
    const int seen = handlers->count(QStringLiteral("onHandsReady"));
    test::waitUntil([] { return false; }, 700);
    EXPECT_EQ(handlers->count(QStringLiteral("onHandsReady")), seen);
}

TEST_F(HandsPage, LoadsTheGeneratedModelAndDrawsAFrame) {
    QFile glb(assetPath(kHandModelAsset));
    ASSERT_TRUE(glb.open(QIODevice::ReadOnly)) << "the build makes the hand model";
    call(QStringLiteral("loadHandModel"), {QString::fromLatin1(glb.readAll().toBase64())});
    ASSERT_TRUE(handlers->waitFor(QStringLiteral("onHandsLoaded"), 1));

    call(QStringLiteral("setKeyboardLayout"), {36, 4, 500.0, 100.0});
    QVariantList timeline;
    timeline.append(
        QVariantMap{{"midi", 64}, {"start", 0.0}, {"dur", 2.0}, {"hand", 1}, {"finger", 3}});
    timeline.append(
        QVariantMap{{"midi", 48}, {"start", 0.0}, {"dur", 2.0}, {"hand", 0}, {"finger", 5}});
    call(QStringLiteral("loadTimeline"), QVariantList{QVariant(timeline)});
    call(QStringLiteral("setTranspose"), {2});
    call(QStringLiteral("setPlay"), {false});
    call(QStringLiteral("syncPosition"), {1.0});
    call(QStringLiteral("setVisible"), {true});
    call(QStringLiteral("initRenderer"));
    call(QStringLiteral("renderFrameAt"), {1.0});

    const QString url =
        test::evalJs(page, QStringLiteral("document.getElementById('c').toDataURL('image/png')"))
            .toString();
    ASSERT_TRUE(url.startsWith(QStringLiteral("data:image/png;base64,")));
    ASSERT_TRUE(test::evalJs(page, QStringLiteral("window.handsHaveWebGL()")).toBool())
        << "no WebGL: run under xvfb-run, where Mesa draws the page";
    const QImage img = QImage::fromData(QByteArray::fromBase64(url.mid(22).toLatin1()), "PNG");
    ASSERT_FALSE(img.isNull());
    int opaque = 0, clear = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) {
            const int a = qAlpha(img.pixel(x, y));
            opaque += a == 255;
            clear += a == 0;
        }
    EXPECT_GT(opaque, 100);
    EXPECT_GT(clear, 100);  // the background stays transparent

    // Several frames in one request: one picture each (0.5 s apart, the
    // notes held, the dip at their start is one frame's).
    const QVariantList batch =
        test::evalJs(page, QStringLiteral("window.renderFramesAt([0.0, 0.5, 2.5])")).toList();
    ASSERT_EQ(batch.size(), 3);
    for (const QVariant& frame : batch)
        EXPECT_TRUE(frame.toString().startsWith(QStringLiteral("data:image/png;base64,")));

    // The export's strip: only the bottom rows, and every drawn pixel still in them.
    auto drawn = [](const QImage& picture) {
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) count += qAlpha(picture.pixel(x, y)) > 0;
        return count;
    };
    const int band =
        test::evalJs(page, QStringLiteral("window.fitExportBand([0.5, 1.0, 1.5])")).toInt();
    EXPECT_GT(band, 100) << "the keyboard alone is 100 rows";
    EXPECT_LT(band, img.height()) << "nothing was saved";
    const QVariantList strip =
        test::evalJs(page, QStringLiteral("window.renderFramesAt([1.0])")).toList();
    ASSERT_EQ(strip.size(), 1);
    const QImage cropped =
        QImage::fromData(QByteArray::fromBase64(strip[0].toString().mid(22).toLatin1()), "PNG");
    ASSERT_EQ(cropped.size(), QSize(img.width(), band));
    EXPECT_NEAR(drawn(cropped), drawn(img), drawn(img) / 100) << "the strip cut the hands";
    test::evalJs(page, QStringLiteral("window.dispatchEvent(new Event('resize'))"));
}

QImage pictureOf(const QVariant& answer) {
    const QString text = answer.toString();
    if (!text.startsWith(QStringLiteral("data:image/png;base64,"))) return {};
    return QImage::fromData(QByteArray::fromBase64(text.mid(22).toLatin1()), "PNG")
        .convertToFormat(QImage::Format_ARGB32);
}

// A frame whose scene is that of the frame before is answered "same" and not
// drawn: drawn on its own, it gives exactly the picture before it. The frame
// before a request may be told (drawn by another page): then the first may
// be "same" too, unless that frame's hands depended on the page's past.
TEST_F(HandsPage, AnUnchangedSceneIsAnsweredSameAndIsThePictureBefore) {
    // The notes of the test above (held 0 s to 2 s, both hands) are loaded.
    const QVariantList batch =
        test::evalJs(page, QStringLiteral("window.renderFramesAt([0.0, 0.04, 0.5, 1.0, 1.5, 2.5])"))
            .toList();
    const char* expected[] = {"png", "png", "png", "same", "same", "png"};
    ASSERT_EQ(batch.size(), 6);
    QImage previous;
    const double times[] = {0.0, 0.04, 0.5, 1.0, 1.5, 2.5};
    for (int i = 0; i < 6; ++i) {
        const bool same = batch[i].toString() == QStringLiteral("same");
        EXPECT_EQ(same ? "same" : "png", std::string(expected[i])) << "frame " << i;
        // The frame drawn alone, with nothing before it.
        const QVariantList alone =
            test::evalJs(page, QStringLiteral("window.renderFramesAt([%1])").arg(times[i]))
                .toList();
        ASSERT_EQ(alone.size(), 1);
        const QImage drawn = pictureOf(alone[0]);
        ASSERT_FALSE(drawn.isNull()) << "frame " << i;
        const QImage answered = same ? previous : pictureOf(batch[i]);
        EXPECT_TRUE(answered == drawn) << "frame " << i << " is not the picture drawing gives";
        previous = answered;
    }
    struct Case {
        const char* call;
        bool same;
    };
    const Case told[] = {
        {"window.renderFramesAt([1.0], 0.5)", true},
        {"window.renderFramesAt([1.0], 0.0)", false},
        {"window.renderFramesAt([1.0], null)", false},
        // After the notes the hands stay where that page had them.
        {"window.renderFramesAt([3.5], 3.0)", false},
    };
    for (const Case& c : told) {
        const QVariantList answer = test::evalJs(page, QString::fromLatin1(c.call)).toList();
        ASSERT_EQ(answer.size(), 1) << c.call;
        EXPECT_EQ(answer[0].toString() == QStringLiteral("same"), c.same) << c.call;
    }
}

// A lesson's zoomed keyboard: one octave across the page. The hand that
// plays E lies on the back of the keys: the front of the lit key shows, and
// nothing of the hands reaches far over the roll above the keys.
TEST_F(HandsPage, TheKeysUnderAPlayedNoteStayInSight) {
    QFile glb(assetPath(kHandModelAsset));
    ASSERT_TRUE(glb.open(QIODevice::ReadOnly)) << "the build makes the hand model";
    call(QStringLiteral("loadHandModel"), {QString::fromLatin1(glb.readAll().toBase64())});
    ASSERT_TRUE(handlers->waitFor(QStringLiteral("onHandsLoaded"), 1));
    const double keyboard = 160;
    call(QStringLiteral("setKeyboardLayout"), {60, 1, 440.0, keyboard});
    QVariantList timeline;
    timeline.append(
        QVariantMap{{"midi", 64}, {"start", 0.0}, {"dur", 2.0}, {"hand", 1}, {"finger", 3}});
    timeline.append(
        QVariantMap{{"midi", 62}, {"start", 0.0}, {"dur", 2.0}, {"hand", 0}, {"finger", 1}});
    call(QStringLiteral("loadTimeline"), QVariantList{QVariant(timeline)});
    call(QStringLiteral("setTranspose"), {0});
    call(QStringLiteral("setPlay"), {false});
    call(QStringLiteral("syncPosition"), {1.0});
    call(QStringLiteral("setVisible"), {true});
    call(QStringLiteral("initRenderer"));
    ASSERT_TRUE(test::evalJs(page, QStringLiteral("window.handsHaveWebGL()")).toBool())
        << "no WebGL: run under xvfb-run, where Mesa draws the page";
    call(QStringLiteral("renderFrameAt"), {1.0});
    const QString url =
        test::evalJs(page, QStringLiteral("document.getElementById('c').toDataURL('image/png')"))
            .toString();
    const QImage img = QImage::fromData(QByteArray::fromBase64(url.mid(22).toLatin1()), "PNG");
    ASSERT_FALSE(img.isNull());
    const int h = img.height();
    const double white = img.width() / 7.0;
    // The front quarter of the lit keys (E with the right hand, D with the
    // left): mostly their light, not a hand.
    const struct {
        int index;  // among the white keys
        bool right;
    } lit[] = {{2, true}, {1, false}};
    for (const auto& key : lit) {
        int shown = 0, seen = 0;
        for (int y = h - int(keyboard / 4); y < h - 3; y += 2)
            for (int x = int(key.index * white + 8); x < int((key.index + 1) * white - 8); x += 2) {
                const QRgb c = img.pixel(x, y);
                ++seen;
                // The accent (right) or the lilac (left) of a played key.
                shown += key.right ? (qRed(c) > 170 && qBlue(c) < 150 && qRed(c) > qBlue(c) + 60)
                                   : (qBlue(c) > 170 && qRed(c) > 140 && qGreen(c) < qBlue(c));
            }
        EXPECT_GT(shown, seen * 6 / 10) << "the front of white key " << key.index << " is hidden";
    }
    // Over the roll: the hands rise a little above the keys, no more.
    int above = 0;
    for (int y = 0; y < h - int(keyboard * 1.6); y += 2)
        for (int x = 0; x < img.width(); x += 2) above += qAlpha(img.pixel(x, y)) > 0;
    EXPECT_EQ(above, 0) << "the hands cover the roll";
}

}  // namespace
}  // namespace md
