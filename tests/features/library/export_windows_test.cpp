// Exports draw the score in views the user never sees: while a picture or a
// video frame is made, no window of the program appears on the screen.
// (The offscreen platform never maps one; run on a display to see it.)
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "features/library/data/score_render_service.h"
#include "features/library/video_export/sheet_frame_source.h"
#include "support/test_support.h"

namespace md {
namespace {

// Windows shown where the user can see them.
int shownWindows() {
    int n = 0;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        n += w->isVisible() && w->screen() && w->screen()->virtualGeometry().intersects(w->geometry());
    return n;
}

TEST(ExportWindows, NoWindowShowsWhileAPictureOrAFrameIsMade) {
    QWidget app;  // the program's own window
    app.resize(400, 300);
    app.show();
    ASSERT_TRUE(test::waitUntil([&] { return app.windowHandle() && app.windowHandle()->isVisible(); }));
    const int before = shownWindows();
    int most = before;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { most = std::max(most, shownWindows()); });
    watch.start(5);
    const QString xml = QString::fromUtf8(
        test::readFile(test::publicTestDataPath(QStringLiteral("musicxml/43a-PianoStaff.xml"))));
    EXPECT_FALSE(test::run(ScoreRenderService::render(xml)).isEmpty());
    {
        SheetFrameSource sheet(xml, {NoteEvent(60, 0.4, 0, 0, 0, 120)});
        test::run(sheet.prepare(QSizeF(320, 180)));
        test::run(sheet.frameAt(0));
        test::run(sheet.dispose());
    }
    watch.stop();
    EXPECT_EQ(most, before) << "a window showed during the export";
    EXPECT_EQ(shownWindows(), before);
}

}  // namespace
}  // namespace md
