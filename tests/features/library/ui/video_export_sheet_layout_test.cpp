// The video-export sheet as it opens in a window: its rows never overlap,
// whatever it adds once the audio preview is ready, and a tap lands on the
// tile drawn where it is made.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include "features/library/ui/video_export_sheet.h"
#include "shared/utils/asset_bundle.h"
#include "support/test_support.h"

namespace md {
namespace {

// Opens the sheet in a real window at three sizes and checks its geometry. The sheet is fed canned
// playback, score and export answers, while the sound font comes from the bundled assets. Once the
// cropper has arrived, the sheet is reduced to its innermost visible widgets, whose rectangles are
// compared in the sheet's own coordinates. Only then is it scrolled and hit-tested in window
// coordinates, and the one tap that changes its mode comes last.
VideoExportSheetDeps sheetDeps(ViewMode view) {
    VideoExportSheetDeps d;
    PlaybackState playback;
    playback.hasAudio = true;
    // With audio and stems both present, the audio row and its Backing choice take up room too.
    playback.hasStems = true;
    d.playbackState = [playback] { return playback; };
    d.noteEvents = [] { return std::vector<NoteEvent>{NoteEvent(60, 0.5, 0, 0, 0, 120)}; };
    d.viewMode = [view] { return view; };
    d.scoreTitle = [] { return QStringLiteral("Prelude"); };
    d.musicXml = [] { return QStringLiteral("<score-partwise/>"); };
    d.runExport = [](VideoExportRequest, std::shared_ptr<CancellationToken>,
                     VideoExportProgress) -> Task<QString> { co_return QString(); };
    d.audioFolder = [](const QString&) { return QString(); };
    d.loadSoundFont = [] { return loadAssetBytes(QStringLiteral("assets/sf2/melodrift_gm.sf2")); };
    // A cropper of a real one's height, made only once the preview is ready.
    d.makeCropper = [](QWidget* parent, VideoCropperArgs) {
        auto* cropper = new QLabel(QStringLiteral("Crop video length"), parent);
        cropper->setObjectName(QStringLiteral("cropper"));
        // The label's text alone needs far less height, so this makes the late arrival really push
        // the other rows.
        cropper->setMinimumHeight(150);
        return cropper;
    };
    return d;
}

// The sheet's visible parts that hold no visible part of their own.
QList<QWidget*> leaves(QWidget* sheet) {
    QList<QWidget*> found;
    for (QWidget* w : sheet->findChildren<QWidget*>()) {
        // Asks about visibility relative to the sheet, so the state of the widgets above it
        // doesn't matter.
        if (!w->isVisibleTo(sheet)) continue;
        bool inner = false;
        // Direct children are enough: a deeper visible widget needs a visible child above it. A
        // container whose children are all hidden counts as a leaf.
        for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            inner = inner || c->isVisibleTo(sheet);
        if (!inner) found << w;
    }
    return found;
}

TEST(VideoExportSheetLayout, RowsNeverOverlapAndTapsLandWhereTheTilesAreDrawn) {
    for (const QSize size : {QSize(430, 760), QSize(430, 520), QSize(1000, 700)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        QWidget window;
        window.resize(size);
        window.show();
        VideoExportSheet* sheet = nullptr;
        SheetOptions options;
        options.isScrollControlled = true;
        options.background = QColor(0x0A, 0x14, 0x22);
        options.shape = SheetShape{24, 24, 0, 0};
        SheetBuilder builder = [&](QWidget* parent, SheetClose close) {
            sheet = new VideoExportSheet(sheetDeps(ViewMode::roll), std::move(close), parent);
            return sheet;
        };
        auto shown = showAdaptiveBottomSheet(&window, std::move(builder), options);
        ASSERT_TRUE(test::waitUntil([&] { return sheet && !sheet->isLoadingAudio(); }, 20000));
        ASSERT_TRUE(test::waitUntil([&] { return sheet->findChild<QWidget*>("cropper"); }));
        // The condition never holds, so this just runs the event loop for the full wait.
        test::waitUntil([] { return false; }, 50);  // the layout's own pass

        const QList<QWidget*> parts = leaves(sheet);
        // Without enough parts the pair checks below would pass while proving nothing.
        ASSERT_GT(parts.size(), 8);
        for (int i = 0; i < parts.size(); ++i) {
            const QRect a(parts[i]->mapTo(sheet, QPoint(0, 0)), parts[i]->size());
            EXPECT_TRUE(sheet->rect().contains(a)) << parts[i]->objectName().toStdString();
            for (int j = i + 1; j < parts.size(); ++j) {
                const QRect b(parts[j]->mapTo(sheet, QPoint(0, 0)), parts[j]->size());
                // Rows that merely touch pass: one 40 high at y 0 covers 0 to 39, and the next may
                // start at 40. One shared pixel row fails.
                EXPECT_FALSE(a.intersects(b))
                    << parts[i]->objectName().toStdString() << " over "
                    << parts[j]->objectName().toStdString();
            }
        }
        // Whatever the sheet's height, every row can be reached.
        for (const char* name : {"choice-Sheet", "choice-Portrait", "cropper"}) {
            auto* target = sheet->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_TRUE(target) << name;
            // A scroll area's content sits in its viewport, hence two parents up. Without a scroll
            // area the cast gives null and nothing is scrolled.
            if (auto* scroll = qobject_cast<QScrollArea*>(sheet->parentWidget()->parentWidget()))
                scroll->ensureWidgetVisible(target, 0, 0);
            test::waitUntil([] { return false; }, 20);
            const QPoint centre = target->mapTo(&window, target->rect().center());
            EXPECT_TRUE(window.rect().contains(centre)) << name;
            // childAt gives the deepest widget at the point, so a label inside the tile counts as
            // the tile, while anything lying over it fails.
            QWidget* hit = window.childAt(centre);
            EXPECT_TRUE(hit == target || target->isAncestorOf(hit)) << name;
        }
        const QString shots = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            window.grab().save(QStringLiteral("%1/video-export-sheet-%2x%3.png")
                                   .arg(shots)
                                   .arg(size.width())
                                   .arg(size.height()));
        // The sheet opened from the roll view, so ending in sheet mode proves the tap took effect.
        QTest::mouseClick(sheet->findChild<QWidget*>("choice-Sheet"), Qt::LeftButton);
        EXPECT_EQ(sheet->mode(), VideoViewMode::sheet);
    }
}

}  // namespace
}  // namespace md
