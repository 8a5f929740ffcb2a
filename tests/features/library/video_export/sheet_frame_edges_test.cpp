// Frames of the real score page hold the page's content only: no scroll bar
// along their right edge, in sheet and in combined frames, on a score long
// enough to scroll.
#include <gtest/gtest.h>

#include <QDir>

#include "features/library/video_export/combined_frame_source.h"
#include "features/library/video_export/sheet_frame_source.h"
#include "support/test_support.h"

namespace md {
namespace {

using namespace test;

std::vector<NoteEvent> walk(int measures) {
    std::vector<NoteEvent> events;
    for (int m = 0; m < measures; ++m) events.emplace_back(60 + m % 12, 0.4, m * 0.5, m, 0, 120);
    return events;
}

// The darkest luminance in the band `width` pixels wide at the frame's right
// edge, over rows [top, bottom).
int darkestAtRightEdge(const QImage& frame, int width, int top, int bottom) {
    int darkest = 255;
    for (int y = top; y < bottom; ++y)
        for (int x = frame.width() - width; x < frame.width(); ++x)
            darkest = std::min(darkest, qGray(frame.pixel(x, y)));
    return darkest;
}

void keep(const QImage& frame, const QString& name) {
    const QString dir = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR");
    if (!dir.isEmpty()) frame.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

TEST(SheetFrameEdges, NoScrollBarAlongTheRightOfSheetOrCombinedFrames) {
    const QString xml =
        QString::fromUtf8(readFile(publicTestDataPath("musicxml/01a-Pitches-Pitches.xml")));
    const auto events = walk(26);
    {
        SheetFrameSource sheet(xml, events);
        run(sheet.prepare(QSizeF(640, 360)));
        for (double t : {0.0, 6.0, 12.5}) {
            const QImage frame = *run(sheet.frameAt(t));
            keep(frame, QStringLiteral("frame-sheet-%1").arg(t));
            // The page's margin is paper; a scroll bar is grey.
            EXPECT_GE(darkestAtRightEdge(frame, 14, 0, frame.height()), 235) << "sheet at " << t;
        }
        run(sheet.dispose());
    }
    {
        CombinedFrameSource combined(xml, events, 0, 120, false);
        run(combined.prepare(QSizeF(640, 360)));
        const int top = combined.sheetHeight();
        for (double t : {0.0, 12.5}) {
            const QImage frame = *run(combined.frameAt(t));
            keep(frame, QStringLiteral("frame-combined-%1").arg(t));
            EXPECT_GE(darkestAtRightEdge(frame, 14, 0, top), 235) << "combined at " << t;
        }
        run(combined.dispose());
    }
}

}  // namespace
}  // namespace md
