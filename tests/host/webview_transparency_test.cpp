// The host's filter that makes every shown web view transparent, and the
// views that take pictures of pages, which keep their paper.
#include <gtest/gtest.h>

#include <QWebEngineView>

#include "core/assets.h"
#include "features/library/data/score_render_service.h"
#include "features/library/video_export/hidden_web_view.h"
#include "features/library/video_export/sheet_frame_source.h"
#include "features/score_viewer/bridge/app_web_pages.h"
#include "support/test_support.h"
#include "webview_transparency.h"

namespace md::host {
namespace {

using namespace md::test;

bool isBlue(QRgb c) {
    return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60 && qAlpha(c) == 255;
}
bool isPaper(QRgb c) {
    return qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) > 225 && qAlpha(c) == 255;
}

QImage grabOf(QWebEngineView& view) {
    return view.grab().toImage();
}

TEST(WebViewTransparency, AShownViewIsTransparentAndOneAskingForAnOpaquePageStaysOpaque) {
    installWebViewTransparency();
    EnvValue assets{"MELODRIFT_ASSETS_DIR", testDataPath("host/assets").toUtf8()};

    // A view of the app as the viewer makes it, opaque until it is shown.
    QWebEngineView clear;
    auto* clearPage = new AppWebPage(&clear);
    clearPage->setBackgroundColor(Qt::white);
    clear.setPage(clearPage);
    clear.setAttribute(Qt::WA_DontShowOnScreen);
    clear.resize(200, 120);
    clear.show();
    clearPage->openAppPage(QStringLiteral("assets/web/small_square.html"));

    // The frame source's hidden view asks for a white page.
    HiddenWebView opaque(QSize(200, 120), QColor(Qt::white), QStringLiteral("Test"));
    opaque.open(QStringLiteral("assets/web/small_square.html"));

    ASSERT_TRUE(waitUntil([&] { return isBlue(grabOf(clear).pixel(10, 10)); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return isBlue(opaque.grab().pixel(10, 10)); }, 30000));

    EXPECT_EQ(clearPage->backgroundColor().alpha(), 0);
    EXPECT_TRUE(clear.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(clear.contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_LT(qAlpha(grabOf(clear).pixel(150, 90)), 255) << "the page's surround was painted";

    const QImage shot = opaque.grab();
    EXPECT_TRUE(isPaper(shot.pixel(150, 90))) << std::hex << shot.pixel(150, 90);
    EXPECT_TRUE(isPaper(shot.pixel(195, 115))) << std::hex << shot.pixel(195, 115);
}

TEST(WebViewTransparency, PicturesOfTheRealPageKeepTheirPaperMargins) {
    installWebViewTransparency();
    const QString xml =
        QString::fromUtf8(readFile(publicTestDataPath("musicxml/43a-PianoStaff.xml")));

    // The rendered page of the image and PDF export.
    const QImage page = QImage::fromData(run(ScoreRenderService::render(xml)), "JPEG");
    ASSERT_FALSE(page.isNull());
    for (const QPoint at : {QPoint(3, 3), QPoint(page.width() - 4, 3), QPoint(3, page.height() - 4),
                            QPoint(page.width() - 4, page.height() - 4)})
        EXPECT_TRUE(isPaper(page.pixel(at)))
            << "rendered page at " << at.x() << "," << at.y() << ": " << std::hex << page.pixel(at);

    // A portrait sheet frame of the video export: the band below the last
    // system is the page's own background, as are its corners.
    SheetFrameSource sheet(xml, {NoteEvent(60, 0.4, 0, 0, 0, 120)});
    run(sheet.prepare(QSizeF(540, 960)));
    const QImage frame = *run(sheet.frameAt(0));
    for (const QPoint at :
         {QPoint(3, 3), QPoint(536, 3), QPoint(270, 900), QPoint(3, 956), QPoint(536, 956)})
        EXPECT_TRUE(isPaper(frame.pixel(at)))
            << "sheet frame at " << at.x() << "," << at.y() << ": " << std::hex << frame.pixel(at);
    run(sheet.dispose());
}

}  // namespace
}  // namespace md::host
