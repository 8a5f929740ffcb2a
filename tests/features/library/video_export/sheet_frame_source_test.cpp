#include <gtest/gtest.h>
#include <QColor>
#include <QPainter>
#include <cstring>
#include <map>

#include "core/assets.h"
#include "features/library/video_export/combined_frame_source.h"
#include "features/library/video_export/hands_webgl_check.h"
#include "features/library/video_export/piano_roll_frame_source.h"
#include "features/library/video_export/sheet_frame_source.h"
#include "features/library/video_export/video_export_types.h"
#include "features/score_viewer/data/hands_timeline.h"
#include "support/test_support.h"

namespace md {
namespace {

using namespace test;

NoteEvent at(double start, int measure, int step, int midi = 60) {
    return NoteEvent(midi, 0.4, start, measure, step, 120);
}

struct StubAssets {
    EnvValue root{"MELODRIFT_ASSETS_DIR", testDataPath("video_export/assets").toUtf8()};
};

SheetSourceSettings stubSettings(const char* page = "assets/web/stub_score.html") {
    SheetSourceSettings s;
    s.pageAsset = QString::fromLatin1(page);
    s.readyTimeout = std::chrono::milliseconds(20000);
    s.loadedTimeout = std::chrono::milliseconds(20000);
    return s;
}

bool near(QRgb a, QColor b, int tolerance = 24) {
    return std::abs(qRed(a) - b.red()) <= tolerance &&
           std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

TEST(SheetCues, ChordsShareACueAndTheLaterOfEqualTimesWins) {
    const auto cues = SheetFrameSource::buildCues(
        {at(0.5, 0, 0), at(0.5, 0, 0, 64), at(1.0, 0, 1), at(1.0, 1, 0), at(2.0, 1, 1)});
    ASSERT_EQ(cues.size(), 4u);
    EXPECT_EQ(SheetFrameSource::cueIndexAt(cues, 0.0), 0);  // before the first note
    EXPECT_EQ(SheetFrameSource::cueIndexAt(cues, 1.0), 2);  // the later of two at 1.0
    EXPECT_EQ(SheetFrameSource::cueIndexAt(cues, 5.0), 3);
    EXPECT_EQ(SheetFrameSource::cueIndexAt({}, 1.0), -1);
    EXPECT_DOUBLE_EQ(SheetFrameSource::computeDuration({at(0.5, 0, 0)}), 1.9);
    EXPECT_DOUBLE_EQ(SheetFrameSource::computeDuration({}), 1.0);
}

TEST(SheetCues, FitRectScalesDownTopAlignedAndCentred) {
    struct Case {
        QSizeF picture, frame;
        QRectF expected;
    };
    const Case cases[] = {
        {{3840, 756}, {1920, 378}, {0, 0, 1920, 378}},
        {{1000, 1000}, {1920, 1080}, {420, 0, 1080, 1080}},
        {{1920, 540}, {1920, 1080}, {0, 0, 1920, 540}},
        {{0, 100}, {1920, 1080}, {0, 0, 1920, 1080}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SheetFrameSource::fitRect(c.picture, c.frame), c.expected);
}

// The stub page's band k and its cursor over it.
QColor bandColour(int k) {
    return QColor((k * 40) % 256, 100, 200);
}

QColor underCursor(QColor page) {
    const QColor c = QColor::fromRgba(kSheetCursor);
    const double a = c.alphaF();
    auto mix = [a](int under, int over) { return int(std::lround(under * (1 - a) + over * a)); };
    return QColor(mix(page.red(), c.red()), mix(page.green(), c.green()),
                  mix(page.blue(), c.blue()));
}

TEST(SheetFrameSource, TheCursorIsDrawnOverOnePictureOfThePagePerScroll) {
    StubAssets assets;
    // Cursors (one system each) at page rows 10, 110, 210 (and 210 again,
    // one step on), each 60 high; the view is 180 high. Each system reaches
    // halfway to the next: rows 0-90, 90-190 and 190-290.
    SheetFrameSource source(
        QStringLiteral("<score-partwise/>"),
        {at(0.5, 0, 0), at(0.5, 0, 0, 64), at(1.0, 1, 0), at(1.5, 2, 0), at(2.0, 2, 1)}, 0,
        stubSettings());
    run(source.prepare(QSizeF(320, 180)));
    const QImage first = *run(source.frameAt(0.0));
    ASSERT_EQ(first.size(), QSize(320, 180));
    EXPECT_TRUE(near(first.pixel(20, 40), underCursor(bandColour(0))));
    EXPECT_TRUE(near(first.pixel(160, 40), bandColour(0))) << "the page's own cursor shows";
    // The second system does not fit below the first: covered.
    EXPECT_TRUE(near(first.pixel(160, 85), bandColour(0)));
    EXPECT_TRUE(near(first.pixel(160, 120), QColor(Qt::white)));
    EXPECT_TRUE(near(first.pixel(160, 170), QColor(Qt::white)));
    // The second is shown from the space above it, the third covered.
    const QImage second = *run(source.frameAt(1.0));
    EXPECT_TRUE(near(second.pixel(20, 50), underCursor(bandColour(1))));
    EXPECT_TRUE(near(second.pixel(20, 5), bandColour(0)));
    EXPECT_TRUE(near(second.pixel(160, 120), QColor(Qt::white)));
    EXPECT_EQ(source.screenshotCount(), 2);
    const QImage third = *run(source.frameAt(1.5));
    EXPECT_TRUE(near(third.pixel(20, 50), underCursor(bandColour(2))));
    EXPECT_TRUE(near(third.pixel(160, 2), bandColour(1)));
    // The piano strip was hidden: the bottom shows the score.
    EXPECT_TRUE(near(third.pixel(160, 170), bandColour(3)));
    const QImage fourth = *run(source.frameAt(2.0));
    EXPECT_TRUE(near(fourth.pixel(50, 50), underCursor(bandColour(2))));
    EXPECT_TRUE(near(fourth.pixel(20, 50), bandColour(2)));
    EXPECT_EQ(source.screenshotCount(), 3);
    run(source.dispose());
    run(source.dispose());
}

TEST(SheetFrameSource, TheTwoTimeOutsAreNotShownAsTheirOwnMessage) {
    StubAssets assets;
    struct Case {
        const char* page;
        QString message;
    };
    const Case cases[] = {
        {"assets/web/stub_never_ready.html", QStringLiteral("Score renderer timed out loading.")},
        {"assets/web/stub_never_loaded.html", QStringLiteral("Score render timed out.")},
    };
    for (const Case& c : cases) {
        SheetSourceSettings s = stubSettings(c.page);
        s.readyTimeout = std::chrono::milliseconds(c.message.endsWith("loading.") ? 1500 : 20000);
        s.loadedTimeout = std::chrono::milliseconds(1500);
        SheetFrameSource source(QStringLiteral("<x/>"), {at(0, 0, 0)}, 0, s);
        try {
            run(source.prepare(QSizeF(200, 100)));
            FAIL() << c.page;
        } catch (const VideoExportException&) {
            FAIL() << "shown as its own message: " << c.page;
        } catch (const SheetExportError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        run(source.dispose());
    }
}

// A score page that answers at once and keeps what it is asked; its
// answer to cursorBoxes is `layout` (the stub page's shape by default).
class RecordingPage : public WebViewController {
public:
    QStringList scripts;
    std::optional<QVariant> layout;
    // Ready only when told (ready()), not at once on open.
    bool holdReady = false;

    void open() {
        if (!holdReady) call("onReady");
    }
    void ready() { call("onReady"); }
    Task<> evaluateJavascript(QString source) override {
        scripts.append(source);
        if (source.startsWith(QStringLiteral("loadScore("))) call("onTitleReceived");
        co_return;
    }
    Task<QVariant> evaluateJavascriptForResult(QString source) override {
        scripts.append(source);
        if (source.startsWith(QStringLiteral("cursorBoxes("))) {
            if (layout) co_return *layout;
            co_return QVariantMap{{"left", 0},
                                  {"top", 0},
                                  {"width", 64},
                                  {"height", 36},
                                  {"scrollHeight", 36},
                                  {"pageWidth", 64},
                                  {"boxes", QVariantList{QVariantList{1, 1, 2, 2}}}};
        }
        // A scroll answers where the page stands: where it was asked to.
        if (source.contains(QStringLiteral("md-frame-marker")))
            co_return QVariant(source.mid(source.lastIndexOf(QStringLiteral("})(")) + 3)
                                   .section(',', 0, 0)
                                   .toDouble());
        // Its engraving is always finished.
        co_return QVariant(source.contains(QStringLiteral("engravingSettled")));
    }
    void addJavaScriptHandler(const QString& name, JsHandler handler) override {
        handlers_[name] = std::move(handler);
    }
    void removeJavaScriptHandler(const QString& name) override { handlers_.erase(name); }
    int indexOf(const char* start) const {
        for (int i = 0; i < scripts.size(); ++i)
            if (scripts[i].startsWith(QLatin1String(start))) return i;
        return -1;
    }

private:
    void call(const char* name) {
        if (auto h = handlers_.find(QString::fromLatin1(name)); h != handlers_.end()) h->second({});
    }
    std::map<QString, JsHandler> handlers_;
};

// A view of the recording page as a compositor shows it: the strip along
// its bottom in the colour the last scroll gave it. A lagging one shows
// each scroll only from its `lag`-th picture on; with `paintScroll`, the
// rows above the strip are in a colour of the scroll shown.
class FakePageView : public PageView {
public:
    FakePageView(std::shared_ptr<RecordingPage> page, QSize size, int lag = 0,
                 bool paintScroll = false)
        : page_(std::move(page)), size_(size), lag_(lag), paintScroll_(paintScroll) {}
    WebViewControllerPtr controller() const override { return page_; }
    void open(const QString&) override { page_->open(); }
    QImage grab() override {
        int latest = -1;
        for (int i = 0; i < page_->scripts.size(); ++i)
            if (page_->scripts[i].contains(QStringLiteral("md-frame-marker"))) latest = i;
        if (latest != asked_) {
            asked_ = latest;
            behind_ = lag_;
        }
        if (behind_ > 0)
            --behind_;
        else
            shown_ = latest;
        QImage image(size_, QImage::Format_RGB32);
        image.fill(Qt::white);
        if (shown_ < 0) return image;
        const QString& script = page_->scripts[shown_];
        const QColor marker(script.mid(script.lastIndexOf(QStringLiteral("\"#")) + 1, 7));
        // The script ends "(scroll, "#colour", rows)".
        const QString tail = script.mid(script.lastIndexOf(QStringLiteral("})(")) + 3);
        const double scroll = tail.section(QLatin1Char(','), 0, 0).toDouble();
        const int rows = SheetFrameSource::kMarkerRows;
        QPainter p(&image);
        if (paintScroll_)
            p.fillRect(QRect(0, 0, size_.width(), size_.height() - rows),
                       QColor(int(scroll) % 256, 128, 64));
        p.fillRect(QRect(0, size_.height() - rows, size_.width(), rows), marker);
        return image;
    }

private:
    std::shared_ptr<RecordingPage> page_;
    QSize size_;
    int lag_ = 0;
    bool paintScroll_ = false;
    int asked_ = -1, shown_ = -1, behind_ = 0;
};

SheetSourceSettings recordedBy(std::shared_ptr<RecordingPage> page, int lag = 0,
                               bool paintScroll = false) {
    SheetSourceSettings s;
    s.scrollSettle = std::chrono::milliseconds(0);
    s.afterLoad = s.afterTidy = std::chrono::milliseconds(0);
    s.makeView = [page, lag, paintScroll](QSize size, QColor, const QString&) {
        return std::make_unique<FakePageView>(page, size, lag, paintScroll);
    };
    return s;
}

// A video depends on its settings alone: a compositor that is slow to show
// each scroll (a busy machine) gives the same frames as a quick one, each
// showing the page as scrolled for its cue, and a page that never shows a
// scroll fails the export instead of giving it a stale picture.
TEST(SheetFrameSource, ASlowCompositorGivesTheSameFrames) {
    const QVariantMap layout{
        {"left", 0},
        {"top", 0},
        {"width", 64},
        {"height", 44},
        {"scrollHeight", 400},
        {"pageWidth", 64},
        {"boxes", QVariantList{QVariantList{1, 5, 2, 20}, QVariantList{1, 150, 2, 20},
                               QVariantList{1, 300, 2, 20}}}};
    const std::vector<NoteEvent> events{at(0, 0, 0), at(1, 1, 0), at(2, 2, 0)};
    auto framesWith = [&](int lag) {
        auto page = std::make_shared<RecordingPage>();
        page->layout = layout;
        SheetFrameSource source(QStringLiteral("<x/>"), events, 0, recordedBy(page, lag, true));
        run(source.prepare(QSizeF(64, 40)));
        std::vector<QImage> frames;
        for (double t : {0.0, 1.0, 1.5, 2.0, 0.5}) frames.push_back(run(source.frameAt(t))->copy());
        EXPECT_EQ(source.screenshotCount(), 4) << "lag " << lag;
        run(source.dispose());
        return frames;
    };
    const std::vector<QImage> quick = framesWith(0);
    ASSERT_EQ(quick.size(), 5u);
    // The scrolls of the three cues: 0, 130 and 280 (the view is 40 high).
    for (auto [frame, scroll] : {std::pair{0, 0}, {1, 130}, {3, 280}, {4, 0}})
        EXPECT_TRUE(near(quick[size_t(frame)].pixel(40, 2), QColor(scroll % 256, 128, 64), 2))
            << "frame " << frame << " is not the page scrolled to " << scroll;
    for (int lag : {1, 4}) {
        const std::vector<QImage> slow = framesWith(lag);
        for (size_t i = 0; i < quick.size(); ++i)
            EXPECT_EQ(slow[i], quick[i]) << "frame " << i << " with lag " << lag;
    }

    auto page = std::make_shared<RecordingPage>();
    page->layout = layout;
    SheetSourceSettings stuck = recordedBy(page, 1000000, true);
    stuck.pictureTimeout = std::chrono::milliseconds(200);
    SheetFrameSource source(QStringLiteral("<x/>"), events, 0, stuck);
    run(source.prepare(QSizeF(64, 40)));
    LogCapture logs;
    try {
        run(source.frameAt(0));
        ADD_FAILURE() << "a picture of a page that never showed its scroll";
    } catch (const SheetExportError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Score render failed."));
    }
    EXPECT_TRUE(logs.contains(QStringLiteral("[SheetExport] the page never showed its scroll")));
    run(source.dispose());
}

// A video's sheet is in the key of its sound: the page is told the
// playback's transposition before it engraves, in sheet and combined videos.
TEST(SheetFrameSource, ThePageEngravesAtThePlaybackTransposition) {
    struct Case {
        bool combined;
        int semitones;
        const char* asked;  // nothing when the page is not asked
    };
    const Case cases[] = {
        {false, 3, "setTranspose(3);"},
        {true, -2, "setTranspose(-2);"},
        {false, 0, nullptr},
    };
    for (const Case& c : cases) {
        auto page = std::make_shared<RecordingPage>();
        const std::vector<NoteEvent> events{at(0.0, 0, 0)};
        std::unique_ptr<FrameSource> source;
        if (c.combined)
            source = std::make_unique<CombinedFrameSource>(
                QStringLiteral("<x/>"), events, c.semitones, 120, false, recordedBy(page));
        else
            source = std::make_unique<SheetFrameSource>(QStringLiteral("<x/>"), events, c.semitones,
                                                        recordedBy(page));
        run(source->prepare(QSizeF(64, 36)));
        const int load = page->indexOf("loadScore(");
        ASSERT_GE(load, 0);
        const int transpose = page->indexOf("setTranspose(");
        if (!c.asked) {
            EXPECT_EQ(transpose, -1) << page->scripts.join('\n').toStdString();
        } else {
            ASSERT_GE(transpose, 0) << "never transposed, " << c.semitones;
            EXPECT_EQ(page->scripts[transpose], QLatin1String(c.asked));
            EXPECT_LT(transpose, load) << "engraved in the stored key first";
        }
        run(source->dispose());
    }
}

// Without the cursor's places the frames cannot be drawn: prepare fails
// (shown as the generic message), whatever the page answered instead.
TEST(SheetFrameSource, APageThatCannotPlaceItsCursorFailsThePreparation) {
    const QVariant answers[] = {
        QVariant(),
        QVariant(QStringLiteral("oops")),
        QVariant(QVariantMap{{"left", 0},
                             {"top", 0},
                             {"width", 64},
                             {"height", 36},
                             {"scrollHeight", 36},
                             {"pageWidth", 64},
                             {"boxes", QVariantList{}}}),
    };
    for (const QVariant& answer : answers) {
        auto page = std::make_shared<RecordingPage>();
        page->layout = answer;
        SheetFrameSource source(QStringLiteral("<x/>"), {at(0.0, 0, 0)}, 0, recordedBy(page));
        LogCapture logs;
        try {
            run(source.prepare(QSizeF(64, 36)));
            ADD_FAILURE() << "prepared without the cursor's places: "
                          << answer.toString().toStdString();
        } catch (const VideoExportException&) {
            ADD_FAILURE() << "shown as its own message";
        } catch (const SheetExportError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Score render failed."));
        }
        EXPECT_TRUE(logs.contains(QStringLiteral("[SheetExport] ")));
        run(source.dispose());
    }
}

// The columns of the frame where the cursor is drawn over paper, as runs of
// neighbouring columns [first, last].
std::vector<std::pair<int, int>> cursorColumns(const QImage& frame) {
    const QColor over = underCursor(QColor(Qt::white));
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < frame.width(); ++x) {
        bool hit = false;
        for (int y = 0; y < frame.height() && !hit; ++y) hit = near(frame.pixel(x, y), over, 6);
        if (!hit) continue;
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    return runs;
}

TEST(SheetFrameSource, TheRealPageEngravesTheScoreWithTheMovingCursorAlone) {
    const QString xml =
        QString::fromUtf8(readFile(publicTestDataPath("musicxml/01a-Pitches-Pitches.xml")));
    SheetFrameSource source(xml, {at(0, 0, 0), at(1, 0, 1)});
    run(source.prepare(QSizeF(960, 540)));
    const QImage first = run(source.frameAt(0))->copy();
    int dark = 0;
    for (int y = 0; y < first.height(); y += 2)
        for (int x = 0; x < first.width(); x += 2) dark += qGray(first.pixel(x, y)) < 100;
    EXPECT_GT(dark, 200) << "no notation drawn";
    // One cursor, where the frame's time is: the page's own, left at the
    // last place measured, is not in the picture.
    const auto atFirst = cursorColumns(first);
    const auto atSecond = cursorColumns(*run(source.frameAt(1)));
    ASSERT_EQ(atFirst.size(), 1u);
    ASSERT_EQ(atSecond.size(), 1u);
    EXPECT_LT(atFirst[0].second - atFirst[0].first, 60);
    EXPECT_GT(atSecond[0].first, atFirst[0].second) << "the cursor did not move on";
    EXPECT_EQ(source.screenshotCount(), 1);
    run(source.dispose());
}

TEST(CombinedFrameSource, TheSheetStripSitsAboveTheRoll) {
    StubAssets assets;
    // The cursor of measure 3 stands at page rows 310..370, inside the strip.
    CombinedFrameSource source(QStringLiteral("<x/>"), {at(0, 3, 0), at(0.5, 3, 1)}, 0, 120, false,
                               stubSettings());
    run(source.prepare(QSizeF(1920, 1080)));
    EXPECT_EQ(source.sheetHeight(), 378);
    const QImage frame = *run(source.frameAt(0.1));
    ASSERT_EQ(frame.size(), QSize(1920, 1080));
    const QImage roll = *run(source.roll().frameAt(0.1));
    EXPECT_TRUE(near(frame.pixel(20, 340), underCursor(bandColour(3))));
    for (int y : {0, 200, 376}) EXPECT_TRUE(near(frame.pixel(960, y), bandColour(y / 100))) << y;
    for (int y : {379, 700, 1079}) EXPECT_EQ(frame.pixel(960, y), roll.pixel(960, y - 378)) << y;
    EXPECT_EQ(frame.pixel(5, 378 + 10), roll.pixel(5, 10));
    run(source.dispose());
}

// A stub hands page, given time for a loaded machine.
HandsSourceSettings stubHands(const QString& pageAsset) {
    HandsSourceSettings hands;
    hands.pageAsset = pageAsset;
    hands.readyTimeout = std::chrono::milliseconds(20000);
    hands.loadedTimeout = std::chrono::milliseconds(20000);
    hands.readModel = [] { return QByteArray("glb"); };
    return hands;
}

// The score page and the hands pages load side by side: the hands get
// ready while the score page still is not.
TEST(CombinedFrameSource, TheHandsPagesLoadWhileTheScorePageDoes) {
    StubAssets assets;
    LogCapture logs;
    auto page = std::make_shared<RecordingPage>();
    page->holdReady = true;
    page->layout = QVariantMap{{"left", 0},
                               {"top", 0},
                               {"width", 320},
                               {"height", 84},
                               {"scrollHeight", 84},
                               {"pageWidth", 320},
                               {"boxes", QVariantList{QVariantList{1, 1, 2, 2}, QVariant()}}};
    CombinedFrameSource source(QStringLiteral("<x/>"), {at(0, 0, 0), at(2.0, 1, 0)}, 0, 120, true,
                               recordedBy(page),
                               stubHands(QStringLiteral("assets/three_hands/stub_hands.html")));
    auto preparing = source.prepare(QSizeF(320, 240));
    const bool handsFirst = waitUntil(
        [&] { return logs.contains(QStringLiteral("pictures cover the bottom")); }, 20000);
    page->ready();
    run(std::move(preparing));
    EXPECT_TRUE(handsFirst) << "the hands waited for the score page";
    run(source.dispose());
}

TEST(CombinedFrameSource, FramesAreTheSheetAndTheRollRowForRowInEveryOrder) {
    StubAssets assets;
    std::vector<NoteEvent> events{at(0, 3, 0, 60), at(0.5, 3, 1, 64), at(0.9, 4, 0, 67)};
    CombinedFrameSource combined(QStringLiteral("<x/>"), events, 0, 120, false, stubSettings());
    SheetFrameSource sheet(QStringLiteral("<x/>"), events, 0, stubSettings());
    PianoRollFrameSource roll(events, 0, false, 120);
    run(combined.prepare(QSizeF(640, 360)));
    const int top = combined.sheetHeight();
    run(sheet.prepare(QSizeF(640, top)));
    run(roll.prepare(QSizeF(640, 360 - top)));
    // Rising times through three cues, then back: frames come from reused buffers.
    for (double t : {0.0, 0.5, 1.0, 1.5, 0.5}) {
        const QImage frame = *run(combined.frameAt(t));
        const QImage upper = *run(sheet.frameAt(t));
        const QImage lower = *run(roll.frameAt(t));
        ASSERT_EQ(frame.size(), QSize(640, 360));
        for (int y = 0; y < 360; ++y) {
            const uchar* want = y < top ? upper.constScanLine(y) : lower.constScanLine(y - top);
            ASSERT_EQ(memcmp(frame.constScanLine(y), want, 640 * 4), 0)
                << "t " << t << " row " << y;
        }
    }
    run(combined.dispose());
    run(sheet.dispose());
    run(roll.dispose());
}

TEST(PianoRollHands, TheHandsPictureLiesOverTheRollRows) {
    StubAssets assets;
    const HandsSourceSettings hands =
        stubHands(QStringLiteral("assets/three_hands/stub_hands_magenta.html"));
    // One note sounding from 1 s to 2 s; the stub page draws while it sounds.
    PianoRollFrameSource source({NoteEvent(60, 1.0, 1.0, 0, 0, 120)}, 0, true, 120, hands);
    run(source.prepare(QSizeF(320, 240)));
    const int rollRows = 240 - 100;
    const QColor magenta(255, 0, 255);
    const QImage silent = run(source.frameAt(0.5))->copy();
    const QImage sounding = run(source.frameAt(1.5))->copy();
    int before = 0, during = 0, below = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            before += near(silent.pixel(x, y), magenta, 8);
            const bool hand = near(sounding.pixel(x, y), magenta, 8);
            during += hand && y < rollRows;
            below += hand && y >= rollRows;
        }
    EXPECT_EQ(before, 0);
    // The block of 160 x 28 pixels in the middle of the roll's rows.
    EXPECT_NEAR(during, 160 * 28, 160 * 4);
    EXPECT_EQ(below, 0);
    EXPECT_TRUE(near(sounding.pixel(160, rollRows / 2), magenta, 8));
    EXPECT_EQ(source.handsFrames(), 2);
    run(source.dispose());
}

// Frames the hands pages answer "same" for carry the picture of the frame
// before them: within a request, across requests and across the two pages,
// and again after a jump back, where the first request has no frame before.
TEST(PianoRollHands, AFrameAnsweredSameRepeatsThePictureBefore) {
    StubAssets assets;
    LogCapture logs;
    PianoRollFrameSource source(
        {NoteEvent(60, 0.0, 3.0, 0, 0, 120)}, 0, true, 120,
        stubHands(QStringLiteral("assets/three_hands/stub_hands_same.html")));
    run(source.prepare(QSizeF(320, 240)));
    auto check = [&](int frame) {
        const QImage image = run(source.frameAt(frame / 30.0))->copy();
        const QRgb bottom = image.pixel(5, 239);
        EXPECT_EQ(qRed(bottom), (frame / 4) * 20 % 256) << "frame " << frame;
        EXPECT_EQ(qBlue(bottom), 255) << "frame " << frame;
    };
    for (int i = 0; i < 40; ++i) check(i);
    // Of 40 frames, 10 pictures: the other 30 were not drawn again.
    EXPECT_EQ(source.handsRepeated(), 30);
    EXPECT_TRUE(logs.contains(QStringLiteral("before none")));
    EXPECT_TRUE(logs.contains(QStringLiteral("before 0.1667"))) << "a request's frame before";
    for (int i = 13; i < 20; ++i) check(i);
    EXPECT_EQ(source.handsFrames(), 47);
    run(source.dispose());
}

TEST(PianoRollHands, AHandsPageThatNeverGetsReadyFailsWithTheWebGlMessage) {
    StubAssets assets;
    HandsSourceSettings hands;
    hands.pageAsset = QStringLiteral("assets/three_hands/stub_never_ready.html");
    hands.readyTimeout = std::chrono::milliseconds(1000);
    hands.readModel = [] { return QByteArray("glb"); };
    PianoRollFrameSource source({at(0, 0, 0)}, 0, true, 120, hands);
    try {
        run(source.prepare(QSizeF(320, 240)));
        FAIL() << "no time-out";
    } catch (const VideoExportException& e) {
        EXPECT_EQ(e.message(), kHandsWebGlTimeout);
    }
    run(source.dispose());
}

// Hands asked for where the page has no WebGL: the video is made without
// them, frame for frame the video without hands, and the log says why.
TEST(PianoRollHands, WithoutWebGlTheFramesAreThoseWithoutHands) {
    StubAssets assets;
    LogCapture logs;
    const std::vector<NoteEvent> events{NoteEvent(60, 1.0, 0.2, 0, 0, 120)};
    PianoRollFrameSource asked(
        events, 0, true, 120,
        stubHands(QStringLiteral("assets/three_hands/stub_hands_no_webgl.html")));
    PianoRollFrameSource without(events, 0, false, 120);
    run(asked.prepare(QSizeF(320, 240)));
    run(without.prepare(QSizeF(320, 240)));
    EXPECT_TRUE(asked.handsDropped());
    EXPECT_FALSE(without.handsDropped());
    for (double t : {0.0, 0.5, 1.0}) {
        const QImage a = run(asked.frameAt(t))->copy();
        EXPECT_EQ(a, *run(without.frameAt(t))) << "at " << t;
    }
    EXPECT_EQ(asked.handsFrames(), 0);
    EXPECT_EQ(asked.handsRoundTrips(), 0);
    EXPECT_TRUE(logs.contains(QStringLiteral("[HandsExport] the hands page has no WebGL")));
    run(asked.dispose());
    run(without.dispose());
}

// Asked once a run of the hands page: no WebGL is kept; a page that says it
// has WebGL, or says nothing of it, draws; one that never answers is tried
// by the export (and nothing is kept).
TEST(HandsWebGlCheck, AsksTheHandsPageOnce) {
    StubAssets assets;
    struct Case {
        const char* page;
        bool drawn;
        bool kept;
    };
    const Case cases[] = {
        {"assets/three_hands/stub_hands_no_webgl.html", false, true},
        {"assets/three_hands/stub_hands.html", true, true},
        {"assets/three_hands/stub_never_ready.html", true, false},
    };
    for (const Case& c : cases) {
        HandsWebGlCheck::forget();
        HandsWebGlCheck check;
        check.pageAsset = QString::fromLatin1(c.page);
        check.readyTimeout = std::chrono::milliseconds(c.kept ? 20000 : 500);
        EXPECT_EQ(run(check.handsCanBeDrawn()), c.drawn) << c.page;
        EXPECT_EQ(HandsWebGlCheck::known().has_value(), c.kept) << c.page;
    }
    // The kept answer stands, whatever page is asked next.
    HandsWebGlCheck::forget();
    HandsWebGlCheck none;
    none.pageAsset = QStringLiteral("assets/three_hands/stub_hands_no_webgl.html");
    EXPECT_FALSE(run(none.handsCanBeDrawn()));
    HandsWebGlCheck other;
    other.pageAsset = QStringLiteral("assets/three_hands/stub_hands.html");
    EXPECT_FALSE(run(other.handsCanBeDrawn()));
    HandsWebGlCheck::forget();
}

// The hands pictures come several frames a request, asked for ahead of the
// frame drawn, and each frame still gets the picture of its own time.
TEST(PianoRollHands, PicturesComeSeveralFramesARequestEachAtItsOwnTimeForTheBottomStrip) {
    StubAssets assets;
    const HandsSourceSettings hands =
        stubHands(QStringLiteral("assets/three_hands/stub_hands.html"));
    PianoRollFrameSource source({at(0, 0, 0), at(2.0, 1, 0)}, 0, true, 120, hands);
    LogCapture logs;
    run(source.prepare(QSizeF(320, 240)));
    constexpr int kFrames = 40;
    for (int i = 0; i < kFrames; ++i) {
        const QImage frame = *run(source.frameAt(i / 30.0));
        // The page pictures only the bottom strip, which lands on the bottom rows.
        ASSERT_TRUE(near(frame.pixel(5, 235), QColor((i * 6) % 256, 0, 255), 8))
            << "frame " << i << " shows " << std::hex << frame.pixel(5, 235);
        ASSERT_TRUE(near(frame.pixel(5, 240 - 60 + 2), QColor((i * 6) % 256, 0, 255), 8)) << i;
        ASSERT_FALSE(near(frame.pixel(5, 240 - 60 - 3), QColor((i * 6) % 256, 0, 255), 8)) << i;
    }
    EXPECT_EQ(source.handsFrames(), kFrames);
    run(source.dispose());
    const int most =
        kFrames / PianoRollFrameSource::kHandsBatch +
        int(PianoRollFrameSource::kHandsBatchesAhead) * PianoRollFrameSource::kHandsPages + 1;
    waitUntil([] { return false; }, 200);  // the page's log lines arrive late
    const int requests = int(logs.lines().count(QStringLiteral("[HandsExport JS] request")));
    EXPECT_GT(requests, 0);
    EXPECT_LE(requests, most) << "one request per frame";
}

// A long score reaches each hands page a window of notes at a time, and
// every picture is drawn with the notes its time needs.
TEST(PianoRollHands, ALongScoreReachesThePagesAWindowAtATime) {
    StubAssets assets;
    const HandsSourceSettings hands =
        stubHands(QStringLiteral("assets/three_hands/stub_hands.html"));
    std::vector<NoteEvent> events;
    for (int i = 0; i < 12000; ++i) {
        events.push_back(at(0.5 * i, i / 8, i % 8, 40 + i % 40));
        events.back().isRest = i % 37 == 0;
        if (i % 101 == 0) events.back().duration = 14;
    }
    PianoRollFrameSource source(events, 0, true, 120, hands);
    LogCapture logs;
    run(source.prepare(QSizeF(320, 240)));
    for (const double from : {3000.0, 5990.0})
        for (int i = 0; i < 24; ++i) run(source.frameAt(from + i / 30.0));
    run(source.dispose());
    waitUntil([] { return false; }, 500);  // the page's log lines arrive late

    const QString prefix = QStringLiteral("[HandsExport JS] ");
    int timelines = 0, checked = 0;
    for (const QString& line : logs.lines()) {
        const qsizetype p = line.indexOf(prefix);
        if (p < 0) continue;
        const QStringList words = line.mid(p + prefix.size()).split(QLatin1Char(' '));
        if (words.value(0) == QStringLiteral("timeline")) {
            ++timelines;
            EXPECT_LE(words.value(1).toInt(), int(kMaxHandsEntries)) << qPrintable(line);
        } else if (words.value(0) == QStringLiteral("at")) {
            const double t = words.value(1).toDouble();
            int expected = 0;
            for (const NoteEvent& e : events)
                if (!e.isRest && e.start <= t + 1 && e.start + e.duration >= t) ++expected;
            EXPECT_EQ(words.value(2).toInt(), expected) << qPrintable(line);
            ++checked;
        }
    }
    EXPECT_GE(timelines, 2 * PianoRollFrameSource::kHandsPages)
        << "one for the strip, then windows";
    EXPECT_GE(checked, 48);
}

}  // namespace
}  // namespace md
