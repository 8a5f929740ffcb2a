// Frames of the real score page hold the page's content only: no scroll bar
// along their right edge, in sheet and in combined frames, on a score long
// enough to scroll; whole systems only, none cut by the strip's edge; and
// the same frames however long the page takes to show each scroll.
#include <gtest/gtest.h>

#include <QDir>
#include <chrono>

#include "features/library/video_export/combined_frame_source.h"
#include "features/library/video_export/sheet_frame_source.h"
#include "features/playback/timeline/midi_generator.h"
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

// A grand staff of `measures` 3/4 measures, a quarter note on each beat in
// both staves, with its events at one beat a second.
struct GrandStaff {
    QString xml;
    std::vector<NoteEvent> events;
};

GrandStaff grandStaff(int measures) {
    GrandStaff g;
    QString body;
    const char* upper[] = {"C", "E", "G"};
    const char* lower[] = {"C", "G", "E"};
    for (int m = 0; m < measures; ++m) {
        body += QStringLiteral("<measure number=\"%1\">").arg(m + 1);
        if (m == 0)
            body += QStringLiteral(
                "<attributes><divisions>1</divisions><key><fifths>0</fifths></key>"
                "<time><beats>3</beats><beat-type>4</beat-type></time><staves>2</staves>"
                "<clef number=\"1\"><sign>G</sign><line>2</line></clef>"
                "<clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>");
        for (int staff = 1; staff <= 2; ++staff) {
            if (staff == 2) body += QStringLiteral("<backup><duration>3</duration></backup>");
            for (int b = 0; b < 3; ++b)
                body += QStringLiteral("<note><pitch><step>%1</step><octave>%2</octave></pitch>"
                                       "<duration>1</duration><voice>%3</voice><type>quarter</type>"
                                       "<staff>%3</staff></note>")
                            .arg(QLatin1String(staff == 1 ? upper[b] : lower[b]))
                            .arg(staff == 1 ? 5 : 3)
                            .arg(staff);
        }
        body += QStringLiteral("</measure>");
    }
    g.xml = QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><score-partwise version=\"3.1\">"
                "<part-list><score-part id=\"P1\"><part-name>Piano</part-name></score-part>"
                "</part-list><part id=\"P1\">") +
            body + QStringLiteral("</part></score-partwise>");
    g.events = MidiGenerator::parse(g.xml, 60);
    return g;
}

// Whether row y of the strip is (part of) a staff line: ink across most of
// its width.
bool staffLineOnRow(const QImage& frame, int y) {
    int ink = 0;
    const int from = frame.width() / 10, to = frame.width() * 9 / 10;
    for (int x = from; x < to; ++x) ink += qGray(frame.pixel(x, y)) < 160;
    return ink > (to - from) * 6 / 10;
}

bool staffLineWithin(const QImage& frame, int top, int bottom) {
    for (int y = top; y < bottom; ++y)
        if (staffLineOnRow(frame, y)) return true;
    return false;
}

TEST(SheetFrameEdges, CombinedFramesShowWholeSystemsAndTheSameFramesEveryTime) {
    const GrandStaff score = grandStaff(40);
    // One frame per measure, as the export asks for them.
    std::vector<double> times;
    for (int m = 0; m < 40; m += 1) times.push_back(m * 3 + 0.5);
    auto framesWith = [&](std::chrono::milliseconds settle) {
        SheetSourceSettings sheet;
        sheet.scrollSettle = settle;
        CombinedFrameSource combined(score.xml, score.events, 0, 60, false, sheet);
        run(combined.prepare(QSizeF(1280, 720)));
        const int strip = combined.sheetHeight();
        std::vector<QImage> frames;
        for (double t : times)
            frames.push_back(run(combined.frameAt(t))->copy(0, 0, 1280, strip));
        EXPECT_GT(combined.sheet().screenshotCount(), 3) << "the strip never scrolled";
        run(combined.dispose());
        return frames;
    };
    const std::vector<QImage> first = framesWith(std::chrono::milliseconds(0));
    const std::vector<QImage> second = framesWith(std::chrono::milliseconds(250));
    ASSERT_EQ(first.size(), times.size());
    ASSERT_EQ(second.size(), times.size());
    int differing = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        if (first[i] != second[i]) {
            ++differing;
            keep(first[i], QStringLiteral("twice-%1-first").arg(i));
            keep(second[i], QStringLiteral("twice-%1-second").arg(i));
        }
        // A system cut by the strip's edge would leave its staff lines
        // along the strip's first or last rows.
        const QImage& f = first[i];
        EXPECT_FALSE(staffLineWithin(f, f.height() - 8, f.height()))
            << "a system cut by the strip's lower edge at " << times[i] << " s";
        EXPECT_FALSE(staffLineWithin(f, 0, 8))
            << "a system cut by the strip's upper edge at " << times[i] << " s";
    }
    EXPECT_EQ(differing, 0) << "two exports of one score differ";
}

}  // namespace
}  // namespace md
