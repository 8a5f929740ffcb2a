#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "features/library/ui/video_export_sheet.h"
#include "shared/utils/asset_bundle.h"
#include "support/layout_check.h"
#include "support/test_support.h"

namespace md {
namespace {

using namespace test;

// Pictures for the eye, kept only when a folder for them is set.
void keepPicture(QWidget* w, const char* name) {
    const QString dir = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        EXPECT_TRUE(w->grab().save(QDir(dir).filePath(QString::fromLatin1(name) + ".png")));
}

struct SheetRig {
    PlaybackState playback;
    ViewMode view = ViewMode::combined;
    std::vector<NoteEvent> events{NoteEvent(60, 0.5, 0, 0, 0, 120)};
    std::vector<VideoExportRequest> requests;
    std::shared_ptr<CancellationToken> lastToken;
    // While set, an export waits for the token and then ends as cancelled.
    bool waitForCancel = false;
    double reportFraction = 0.42;
    VideoExportPhase reportPhase = VideoExportPhase::renderingFrames;
    std::optional<QString> failWith;
    bool closed = false;
    std::optional<VideoCropperArgs> cropper;

    VideoExportSheetDeps deps() {
        VideoExportSheetDeps d;
        d.playbackState = [this] { return playback; };
        d.noteEvents = [this] { return events; };
        d.viewMode = [this] { return view; };
        d.scoreTitle = [] { return QStringLiteral("Prelude"); };
        d.musicXml = [] { return QStringLiteral("<score-partwise/>"); };
        d.runExport = [this](VideoExportRequest r, std::shared_ptr<CancellationToken> token,
                             VideoExportProgress progress) -> Task<QString> {
            requests.push_back(r);
            lastToken = token;
            progress(reportFraction, reportPhase);
            while (waitForCancel && !token->isCancelled()) co_await delay(5);
            if (token->isCancelled()) throw ExportCancelled();
            if (failWith) throw VideoExportException(*failWith);
            co_return QStringLiteral("/tmp/x.mp4");
        };
        d.audioFolder = [](const QString&) { return QString(); };
        d.loadSoundFont = [] {
            return loadAssetBytes(QStringLiteral("assets/sf2/melodrift_gm.sf2"));
        };
        d.makeCropper = [this](QWidget* parent, VideoCropperArgs args) {
            cropper = args;
            return new QWidget(parent);
        };
        return d;
    }
    std::unique_ptr<VideoExportSheet> make() {
        auto sheet =
            std::make_unique<VideoExportSheet>(deps(), [this](QVariant) { closed = true; });
        EXPECT_TRUE(waitUntil([&] { return !sheet->isLoadingAudio(); }, 20000));
        return sheet;
    }
};

TEST(VideoExportSheet, TakesOverTheViewAndTheAudioMode) {
    SheetRig rig;
    rig.view = ViewMode::roll;
    rig.playback.hasAudio = true;
    rig.playback.hasStems = false;
    rig.playback.audioMode = PlaybackAudioMode::backing;
    auto sheet = rig.make();
    EXPECT_EQ(sheet->mode(), VideoViewMode::pianoRoll);
    EXPECT_TRUE(sheet->showsHandsRow());
    EXPECT_TRUE(sheet->handsOn());
    EXPECT_EQ(sheet->audioMode(), PlaybackAudioMode::solo);
    EXPECT_TRUE(sheet->showsAudioRow());
    EXPECT_FALSE(sheet->showsBackingChip());
    EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("choice-Backing")), nullptr);
}

TEST(VideoExportSheet, WithoutImportedAudioTheCropperPlaysTheSynthesisedPreview) {
    SheetRig rig;
    auto sheet = rig.make();
    EXPECT_FALSE(sheet->showsAudioRow());
    EXPECT_EQ(sheet->cropFileName(), QStringLiteral("synth.wav"));
    ASSERT_TRUE(rig.cropper);
    EXPECT_EQ(rig.cropper->title, QStringLiteral("Crop video length"));
    EXPECT_EQ(rig.cropper->key, QStringLiteral("video-export-crop"));
    EXPECT_TRUE(rig.cropper->audio.first().startsWith("RIFF"));
    EXPECT_TRUE(sheet->exportButton()->isEnabled());
    // A range chosen in the cropper reaches the request.
    rig.cropper->onCropChanged(
        CropRange{std::chrono::milliseconds(500), std::chrono::milliseconds(900)});
    const VideoExportRequest r = sheet->buildRequest();
    EXPECT_EQ(r.trimStart, std::chrono::milliseconds(500));
    EXPECT_EQ(r.trimEnd, std::chrono::milliseconds(900));
    EXPECT_EQ(r.audioMode, PlaybackAudioMode::solo);
    EXPECT_EQ(r.scoreTitle, QStringLiteral("Prelude"));
    EXPECT_EQ(r.fps, 30);
}

TEST(VideoExportSheet, HandsOnlyTravelWithARollView) {
    SheetRig rig;
    auto sheet = rig.make();
    sheet->chooseMode(VideoViewMode::pianoRoll);
    sheet->setHands(true);
    EXPECT_TRUE(sheet->buildRequest().showHands);
    sheet->chooseMode(VideoViewMode::sheet);
    EXPECT_FALSE(sheet->showsHandsRow());
    EXPECT_FALSE(sheet->buildRequest().showHands);
}

TEST(VideoExportSheet, PhaseLabels) {
    EXPECT_EQ(videoExportPhaseLabel(VideoExportPhase::preparingAudio, 0),
              QStringLiteral("Preparing audio…"));
    EXPECT_EQ(videoExportPhaseLabel(VideoExportPhase::renderingFrames, 0.42),
              QStringLiteral("Rendering… 42%"));
    EXPECT_EQ(videoExportPhaseLabel(VideoExportPhase::encoding, 1),
              QStringLiteral("Encoding video…"));
    EXPECT_EQ(videoExportPhaseLabel(VideoExportPhase::sharing, 1), QStringLiteral("Saving file…"));
}

// The bar says how much is done in every phase; it is never the busy form,
// which a styled bar draws full.
TEST(VideoExportSheet, TheBarTellsHowFarTheExportIs) {
    const struct {
        VideoExportPhase phase;
        double fraction;
        int permille;
    } cases[] = {
        {VideoExportPhase::preparingAudio, 0, 0},      {VideoExportPhase::renderingFrames, 0, 0},
        {VideoExportPhase::renderingFrames, 0.5, 475}, {VideoExportPhase::renderingFrames, 1, 950},
        {VideoExportPhase::encoding, 1, 950},          {VideoExportPhase::sharing, 1, 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(videoExportBarPermille(c.phase, c.fraction), c.permille) << int(c.phase);

    SheetRig rig;
    rig.waitForCancel = true;
    rig.reportFraction = 0;
    rig.reportPhase = VideoExportPhase::preparingAudio;
    auto sheet = rig.make();
    sheet->show();
    sheet->startExport();
    ASSERT_TRUE(waitUntil([&] { return sheet->isExporting(); }));
    auto* bar = sheet->findChild<QProgressBar*>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(sheet->phaseLabel(), QStringLiteral("Preparing audio…"));
    EXPECT_EQ(bar->maximum(), 1000) << "the busy form";
    EXPECT_EQ(bar->value(), 0);
    sheet->cancelExport();
    EXPECT_TRUE(waitUntil([&] { return rig.closed; }));
}

TEST(VideoExportSheet, WhileExportingItCannotBeDismissedAndCancelClosesIt) {
    SheetRig rig;
    rig.waitForCancel = true;
    QWidget window;
    window.resize(600, 1400);
    window.show();
    SheetOptions options;
    options.isScrollControlled = true;
    options.background = QColor(0x0A, 0x14, 0x22);
    options.shape = SheetShape{24, 24, 0, 0};
    VideoExportSheet* sheet = nullptr;
    bool finished = false;
    auto showing = [&]() -> Task<> {
        SheetBuilder builder = [&](QWidget* parent, SheetClose close) {
            sheet = new VideoExportSheet(rig.deps(), std::move(close), parent);
            return sheet;
        };
        auto shown = showAdaptiveBottomSheet(&window, std::move(builder), options);
        co_await std::move(shown);
        finished = true;
    };
    auto task = showing();
    ASSERT_TRUE(waitUntil([&] { return sheet && !sheet->isLoadingAudio(); }, 20000));
    QTest::mouseClick(sheet->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->isExporting(); }));
    EXPECT_EQ(sheet->phaseLabel(), QStringLiteral("Rendering… 42%"));
    EXPECT_FALSE(sheet->exportButton()->isVisible());
    keepPicture(&window, "video-export-sheet-exporting");
    // A tap on the barrier above the sheet does nothing now.
    QTest::mouseClick(window.childAt(10, 10), Qt::LeftButton, {}, QPoint(5, 5));
    waitUntil([] { return false; }, 100);
    EXPECT_FALSE(finished);
    auto* cancel = sheet->findChild<QPushButton*>(QStringLiteral("cancel-export-button"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return finished; }));
}

TEST(VideoExportSheet, AnErrorLeavesTheSheetOpenForAnotherTry) {
    SheetRig rig;
    rig.failWith = QStringLiteral("Failed to trim audio for export.");
    auto sheet = rig.make();
    sheet->chooseOrientation(VideoOrientation::landscape);
    sheet->startExport();
    ASSERT_TRUE(waitUntil([&] { return rig.requests.size() == 1 && !sheet->isExporting(); }));
    EXPECT_FALSE(rig.closed);
    EXPECT_EQ(sheet->orientation(), VideoOrientation::landscape);
    EXPECT_EQ(rig.requests[0].orientation, VideoOrientation::landscape);
    rig.failWith.reset();
    sheet->startExport();
    EXPECT_TRUE(waitUntil([&] { return rig.closed; }));
}

TEST(VideoExportSheet, EveryRowFitsTheSheetWithItsTextWhole) {
    SheetRig rig;
    rig.view = ViewMode::roll;
    rig.playback.hasAudio = true;
    rig.playback.hasStems = true;
    rig.playback.audioMode = PlaybackAudioMode::backing;
    auto sheet = rig.make();
    sheet->resize(440, 720);
    sheet->setStyleSheet(QStringLiteral("background: #0A1422;"));
    sheet->show();
    ASSERT_TRUE(sheet->showsAudioRow() && sheet->showsHandsRow() && sheet->showsBackingChip());
    for (VideoViewMode mode :
         {VideoViewMode::pianoRoll, VideoViewMode::sheet, VideoViewMode::combined}) {
        sheet->chooseMode(mode);
        QCoreApplication::processEvents();  // the rebuilt rows' layout requests
        EXPECT_EQ(layoutFaults(sheet.get()), QStringList()) << int(mode);
    }
    keepPicture(sheet.get(), "video-export-sheet");
}

}  // namespace
}  // namespace md
