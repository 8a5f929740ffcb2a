#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "features/library/data/export_limits.h"
#include "features/library/ui/video_export_sheet.h"
#include "features/library/video_export/hands_webgl_check.h"
#include "features/playback/playing_length.h"
#include "features/playback/wav_writer.h"
#include "shared/utils/asset_bundle.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/tappable.h"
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
    int eventReads = 0;  // copies of the events the sheet asked for
    int soundFontLoads = 0;
    std::vector<VideoExportRequest> requests;
    std::shared_ptr<CancellationToken> lastToken;
    // While set, an export waits for the token and then ends as cancelled.
    bool waitForCancel = false;
    double reportFraction = 0.42;
    VideoExportPhase reportPhase = VideoExportPhase::renderingFrames;
    std::optional<QString> failWith;
    bool closed = false;
    std::optional<VideoCropperArgs> cropper;
    // What the export answers as saved (empty: the user saved none).
    QString savedTo = QStringLiteral("/tmp/x.mp4");
    // The hands check's answer (none: the sheet is given no check), and
    // whether it waits until told.
    std::optional<bool> handsDrawable;
    bool holdHandsCheck = false;
    int handsChecks = 0;
    std::optional<bool> keptHands;
    std::vector<bool> keptChoices;

    VideoExportSheetDeps deps() {
        VideoExportSheetDeps d;
        d.playbackState = [this] { return playback; };
        d.noteEvents = [this] {
            ++eventReads;
            return events;
        };
        d.musicSeconds = [this] { return timelineEndSeconds(events); };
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
            co_return savedTo;
        };
        if (handsDrawable)
            d.handsCanBeDrawn = [this]() -> Task<bool> {
                ++handsChecks;
                while (holdHandsCheck) co_await delay(5);
                co_return *handsDrawable;
            };
        d.keptHandsChoice = [this] { return keptHands; };
        d.keepHandsChoice = [this](bool on) { keptChoices.push_back(on); };
        d.audioFolder = [](const QString&) { return QString(); };
        d.loadSoundFont = [this] {
            ++soundFontLoads;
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
    // A sheet shown over a window, as the library shows it, once its crop
    // preview is made.
    VideoExportSheet* makeOver(QWidget& window) {
        window.resize(600, 900);
        auto* sheet =
            new VideoExportSheet(deps(), [this](QVariant) { closed = true; }, &window);
        window.show();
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

// The export reports once a frame; the sheet's rows stay as they are and
// only the bar and its words follow, so a shown sheet is not rebuilt and
// repainted on the thread that draws the frames.
TEST(VideoExportSheet, FramesReportedMoveOnlyTheBar) {
    SheetRig rig;
    VideoExportSheetDeps deps = rig.deps();
    std::vector<int> bars;
    QProgressBar* bar = nullptr;
    deps.runExport = [&](VideoExportRequest, std::shared_ptr<CancellationToken>,
                         VideoExportProgress progress) -> Task<QString> {
        progress(0, VideoExportPhase::renderingFrames);
        for (int i = 1; i <= 40; ++i) {
            progress(i / 40.0, VideoExportPhase::renderingFrames);
            co_await delay(1);
            if (bar) bars.push_back(bar->value());
        }
        co_return QString();
    };
    auto sheet = std::make_unique<VideoExportSheet>(std::move(deps), [](QVariant) {});
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoadingAudio(); }, 20000));
    sheet->show();
    bar = sheet->findChild<QProgressBar*>();
    ASSERT_TRUE(bar);
    sheet->startExport();
    // The first frame is reported after the phase changed.
    ASSERT_TRUE(waitUntil([&] { return bars.size() >= 2u; }, 10000));
    QPointer<QLabel> kept;
    for (QLabel* l : sheet->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("Piano Hands") && l->isVisible()) kept = l;
    ASSERT_TRUE(kept);
    ASSERT_TRUE(waitUntil([&] { return bars.size() == 40u; }, 10000));
    EXPECT_TRUE(kept) << "the rows were made again while frames were reported";
    EXPECT_EQ(bars.back(), videoExportBarPermille(VideoExportPhase::renderingFrames, 1.0));
    EXPECT_LT(bars.front(), bars.back());
    EXPECT_EQ(sheet->phaseLabel(), QStringLiteral("Rendering… 100%"));
}

// A long video reports thousands of frames: the bar and its words change
// with the percentage shown, a hundred times, not with every frame.
TEST(VideoExportSheet, TheBarMovesWithThePercentageShown) {
    SheetRig rig;
    VideoExportSheetDeps deps = rig.deps();
    constexpr int kFrames = 2400;
    bool done = false;
    deps.runExport = [&](VideoExportRequest, std::shared_ptr<CancellationToken>,
                         VideoExportProgress progress) -> Task<QString> {
        progress(0, VideoExportPhase::renderingFrames);
        for (int i = 1; i < kFrames; ++i)
            progress(double(i) / kFrames, VideoExportPhase::renderingFrames);
        done = true;
        co_await delay(1);
        co_return QString();
    };
    auto sheet = std::make_unique<VideoExportSheet>(std::move(deps), [](QVariant) {});
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoadingAudio(); }, 20000));
    sheet->show();
    auto* bar = sheet->findChild<QProgressBar*>();
    ASSERT_TRUE(bar);
    int moves = 0;
    int last = -1;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) {
        ++moves;
        EXPECT_GT(v, last) << "the bar went back";
        last = v;
    });
    sheet->startExport();
    ASSERT_TRUE(waitUntil([&] { return done; }, 10000));
    EXPECT_LE(moves, 101);
    EXPECT_GE(moves, 90) << "the bar stood still";
    EXPECT_EQ(last,
              videoExportBarPermille(VideoExportPhase::renderingFrames, (kFrames - 1.0) / kFrames));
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

// The switch looks on or off as it is (its track, above the knob, is in the
// accent only when on), and the sheet opens with the user's last choice.
TEST(VideoExportSheet, TheHandsSwitchShowsItsStateAndKeepsTheUsersChoice) {
    const QColor accent = QColor::fromRgba(kVideoSheetAccent);
    // Found again each time: a tap rebuilds the sheet's choices, so the
    // switch tapped is not the one drawn after.
    auto trackIsAccent = [&](VideoExportSheet& sheet) {
        QTest::qWait(260);  // the knob's slide
        auto* toggle = sheet.findChild<Tappable*>(QStringLiteral("hands-toggle"));
        if (!toggle) {
            ADD_FAILURE() << "no hands switch";
            return false;
        }
        const QColor c = toggle->grab().toImage().pixelColor(toggle->width() / 2, 1);
        return std::abs(c.red() - accent.red()) < 30 && std::abs(c.green() - accent.green()) < 30 &&
               std::abs(c.blue() - accent.blue()) < 30;
    };
    struct Case {
        std::optional<bool> kept;
        bool on;
    };
    for (const Case& c : {Case{std::nullopt, true}, Case{false, false}, Case{true, true}}) {
        SheetRig rig;
        rig.view = ViewMode::roll;
        rig.keptHands = c.kept;
        auto sheet = rig.make();
        sheet->show();
        EXPECT_EQ(sheet->handsOn(), c.on);
        auto* toggle = sheet->findChild<Tappable*>(QStringLiteral("hands-toggle"));
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(trackIsAccent(*sheet), c.on);
        toggle = sheet->findChild<Tappable*>(QStringLiteral("hands-toggle"));
        ASSERT_NE(toggle, nullptr);
        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_EQ(sheet->handsOn(), !c.on);
        EXPECT_EQ(trackIsAccent(*sheet), !c.on) << "the switch looks the same after a tap";
        EXPECT_EQ(rig.keptChoices, std::vector<bool>{!c.on});
        EXPECT_EQ(sheet->buildRequest().showHands, !c.on);
    }
}

// Where the hands cannot be drawn the sheet says so beside the switch and
// the export goes without them; an export pressed before the answer waits
// for it and says so before it starts.
TEST(VideoExportSheet, HandsThatCannotBeDrawnHereAreSaidAndLeftOut) {
    for (bool pressedFirst : {false, true}) {
        SheetRig rig;
        rig.view = ViewMode::combined;
        rig.handsDrawable = false;
        rig.holdHandsCheck = pressedFirst;
        rig.savedTo = QString();  // nothing said over the hands' word
        QWidget window;
        window.resize(600, 900);
        auto sheet = std::make_unique<VideoExportSheet>(
            rig.deps(), [&](QVariant) { rig.closed = true; }, &window);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return !sheet->isLoadingAudio(); }, 20000));
        ASSERT_TRUE(sheet->handsOn());
        if (pressedFirst) {
            sheet->startExport();
            waitUntil([] { return false; }, 50);
            EXPECT_TRUE(rig.requests.empty()) << "exported before the hands were known";
            rig.holdHandsCheck = false;
        } else {
            ASSERT_TRUE(waitUntil([&] { return sheet->handsDrawable() == false; }));
            auto* why = sheet->findChild<QLabel*>(QStringLiteral("hands-unavailable"));
            ASSERT_NE(why, nullptr);
            EXPECT_EQ(why->text(), kHandsNoWebGlMessage);
            EXPECT_FALSE(sheet->buildRequest().showHands);
            sheet->startExport();
        }
        ASSERT_TRUE(waitUntil([&] { return rig.requests.size() == 1; }));
        EXPECT_FALSE(rig.requests[0].showHands) << pressedFirst;
        if (pressedFirst) {
            SnackBar* said = SnackBar::current(&window);
            ASSERT_NE(said, nullptr);
            EXPECT_EQ(said->text(), kHandsNoWebGlMessage);
        }
        EXPECT_TRUE(waitUntil([&] { return rig.closed; }));
        EXPECT_EQ(rig.handsChecks, pressedFirst ? 2 : 1);
    }
}

// A saved video is said on the window the sheet was shown over; a dismissed
// save dialog says nothing.
TEST(VideoExportSheet, ASavedVideoIsSaid) {
    for (const QString& saved : {QStringLiteral("/home/me/Videos/Prelude_17.mp4"), QString()}) {
        SheetRig rig;
        rig.savedTo = saved;
        QWidget window;
        VideoExportSheet* sheet = rig.makeOver(window);
        ASSERT_FALSE(sheet->isLoadingAudio());
        sheet->startExport();
        ASSERT_TRUE(waitUntil([&] { return rig.closed; }));
        SnackBar* said = SnackBar::current(&window);
        if (saved.isEmpty()) {
            EXPECT_EQ(said, nullptr);
        } else {
            ASSERT_NE(said, nullptr);
            EXPECT_EQ(said->text(), QStringLiteral("Video saved: Prelude_17.mp4"));
            EXPECT_EQ(said->kind(), SnackKind::success);
        }
    }
}

// A score playing past a video's limit is refused before its events are
// copied (a long score's copy held the window); a crop within the limit of
// the same score goes ahead.
TEST(VideoExportSheet, AScoreTooLongForAVideoIsRefusedBeforeItsEventsAreCopied) {
    const double twoHours = 7200;
    for (bool cropped : {false, true}) {
        SheetRig rig;
        rig.events.push_back(NoteEvent(64, 1, twoHours, 1, 0, 120));
        QWidget window;
        VideoExportSheet* sheet = rig.makeOver(window);
        ASSERT_FALSE(sheet->isLoadingAudio());
        if (cropped)
            sheet->setCrop({std::chrono::milliseconds(1000), std::chrono::milliseconds(11000)});
        rig.eventReads = 0;  // the crop preview's own read is done
        sheet->startExport();
        if (cropped) {
            ASSERT_TRUE(waitUntil([&] { return rig.closed; }));
            EXPECT_EQ(rig.requests.size(), 1u);
            continue;
        }
        waitUntil([] { return false; }, 100);
        EXPECT_TRUE(rig.requests.empty());
        EXPECT_EQ(rig.eventReads, 0);
        EXPECT_FALSE(sheet->isExporting());
        SnackBar* said = SnackBar::current(&window);
        ASSERT_NE(said, nullptr);
        EXPECT_EQ(said->text(), videoExportRefusal(twoHours + 1).value_or(QString()));
        EXPECT_EQ(said->kind(), SnackKind::failure);
    }
}

// A score longer than an audio file may last gets no crop preview when the
// sheet opens: its events are not copied and no synthesis is tried (a long
// score's copy held the window). The sheet still opens, ready to export.
TEST(VideoExportSheet, AScoreTooLongForAudioGetsNoPreviewAndIsNotCopied) {
    const double limit = WavWriter::kMaxSeconds;
    for (const double lastStart : {limit - 1.5, limit, 1e7}) {
        SCOPED_TRACE(lastStart);
        SheetRig rig;
        rig.events = {NoteEvent(60, 0.5, 0, 0, 0, 120), NoteEvent(64, 1, lastStart, 1, 0, 120)};
        auto sheet = rig.make();
        EXPECT_EQ(rig.eventReads, 0);
        EXPECT_EQ(rig.soundFontLoads, 0);
        EXPECT_FALSE(rig.cropper);
        EXPECT_EQ(sheet->cropFileName(), std::nullopt);
        EXPECT_TRUE(sheet->exportButton()->isEnabled());
    }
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
