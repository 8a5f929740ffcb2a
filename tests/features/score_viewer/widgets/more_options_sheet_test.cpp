/*
 * Drives the options sheet against a rig with real playback and viewer state and a fake exporter.
 * Taps on the sheet change that state or start an export, and the tests read the outcome from the
 * sheet, the rig or the exporter's recorded calls. Setting the exporter's gate before a tap keeps
 * the export running until release(), which lets a test look at the busy sheet. Snack bars belong
 * to the window and not the sheet, so they are looked up there.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QVariantAnimation>
#include <set>

#include "features/library/data/library_hooks.h"
#include "features/score_viewer/viewer_rig.h"
#include "features/score_viewer/widgets/more_options_sheet.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/spinner.h"
#include "support/test_support.h"

namespace md {
namespace {

class MoreOptionsSheetTest : public ::testing::Test {
protected:
    // Declared before the window and so destroyed after it: sheets still open in the window use
    // the rig's state until they are gone.
    test::ViewerRig v{4};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

    void SetUp() override {
        v.rig.load();
        window->resize(500, 800);
        window->show();
    }
    // The window owns the sheet and deletes it at the end, unless a test deletes it earlier.
    MoreOptionsSheet* open() {
        auto* sheet = new MoreOptionsSheet(v.deps(), window.get());
        sheet->show();
        return sheet;
    }
};

TEST_F(MoreOptionsSheetTest, WithoutAScoreOnlyTheNoticeShows) {
    MoreOptionsSheet* sheet = open();
    EXPECT_FALSE(sheet->hasExportControls());
    // The score is opened under a sheet that is already showing, so the sheet has to follow the
    // change by itself.
    v.openScore();
    EXPECT_TRUE(sheet->hasExportControls());
}

TEST_F(MoreOptionsSheetTest, SwitchesFollowPlaybackAndSendTheirCommands) {
    MoreOptionsSheet* sheet = open();
    EXPECT_FALSE(sheet->metronomeShown());
    sheet->tapMetronome();
    EXPECT_TRUE(v.playback().state().isMetronomeEnabled);
    EXPECT_TRUE(sheet->metronomeShown());
    sheet->setBackgroundPlayback(true);
    // Unlike the metronome, which is on as soon as it is tapped, this switch may take effect later
    // and is waited for.
    ASSERT_TRUE(test::waitUntil([&] { return v.playback().state().backgroundPlaybackEnabled; }));
    EXPECT_TRUE(sheet->backgroundShown());
    v.playback().setInstrument(Instrument::flute);
    v.playback().setBpm(96);
    // With audio still selected, the line names both the instrument and the tempo.
    EXPECT_EQ(sheet->formatSubtitle(), QStringLiteral("Flute · 96 BPM"));
}

TEST_F(MoreOptionsSheetTest, ZoomStaysWithinHalfAndOneAndAHalf) {
    MoreOptionsSheet* sheet = open();
    struct Case {
        double zoom;
        bool out, in;
    };
    // At either end only the button leading back into the range works, and in between both do.
    const Case cases[] = {{0.5, false, true}, {1.5, true, false}, {0.8, true, true}};
    for (const Case& c : cases) {
        test::run(v.viewer.setZoomMultiplier(c.zoom));
        EXPECT_EQ(sheet->canZoomOutNow(), c.out) << c.zoom;
        EXPECT_EQ(sheet->canZoomInNow(), c.in) << c.zoom;
    }
    // From 0.52 a zoom step out would pass the lower end, so the result must be held at exactly
    // 0.5, which is why the doubles can be compared for equality.
    test::run(v.viewer.setZoomMultiplier(0.52));
    sheet->tapZoomOut();
    ASSERT_TRUE(test::waitUntil([&] { return v.viewer.state().zoomMultiplier == 0.5; }));
    EXPECT_EQ(sheet->zoomText(), QStringLiteral("50%"));
    sheet->tapZoomOut();
    // Gives a wrongly sent zoom time to arrive, as an unchanged value right after the tap would
    // prove nothing.
    test::settle();
    EXPECT_EQ(v.viewer.state().zoomMultiplier, 0.5);
}

TEST_F(MoreOptionsSheetTest, FormatMenuListsFiveFormatsAndPicksOne) {
    v.openScore();
    MoreOptionsSheet* sheet = open();
    EXPECT_EQ(sheet->selectedFormat(), ExportFormat::audio);
    QMenu* menu = sheet->openFormatMenu();
    ASSERT_NE(menu, nullptr);
    QStringList labels;
    for (QAction* a : menu->actions()) labels << a->text();
    EXPECT_EQ(labels, (QStringList{"MusicXML", "MIDI", "Image", "PDF", "Audio (WAV)"}));
    EXPECT_TRUE(menu->actions()[4]->isChecked());
    menu->actions()[1]->trigger();
    menu->close();
    EXPECT_EQ(sheet->selectedFormat(), ExportFormat::midi);
    // MIDI shows the tempo alone, without the instrument that audio names.
    EXPECT_EQ(sheet->formatSubtitle(),
              QString::number(v.playback().state().bpm) + QStringLiteral(" BPM"));
}

TEST_F(MoreOptionsSheetTest, ADoubleTapExportsOnceWithTheSpinnerShowing) {
    v.openScore(QStringLiteral("<score-partwise>x</score-partwise>"));
    v.viewer.setTitle(QStringLiteral("Gymnopédie"));
    v.playback().setBpm(72);
    v.playback().setInstrument(Instrument::violin);
    // Holds the first export open. Without this it could end before the second tap, which would
    // then rightly start another one.
    v.exports.s->gated = true;
    MoreOptionsSheet* sheet = open();
    sheet->tapExport();
    sheet->tapExport();
    test::settle();
    // Must hold before the first call is read below, since an empty list has no first element.
    ASSERT_EQ(v.exports.s->calls.size(), 1u);
    const test::ExportCall& call = v.exports.s->calls[0];
    EXPECT_EQ(call.format, ExportFormat::audio);
    EXPECT_EQ(call.data.value(QStringLiteral("musicXml")).toString(),
              QStringLiteral("<score-partwise>x</score-partwise>"));
    EXPECT_EQ(call.data.value(QStringLiteral("title")).toString(), QStringLiteral("Gymnopédie"));
    EXPECT_EQ(call.bpm, 72);
    EXPECT_EQ(call.instrument, Instrument::violin);
    EXPECT_TRUE(sheet->exportButtonBusy());
    EXPECT_FALSE(sheet->formatButtonEnabled());
    // While an export runs there is no menu to open, so the format cannot change under it.
    EXPECT_EQ(sheet->openFormatMenu(), nullptr);
    v.exports.release();
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->exportButtonBusy(); }));
    EXPECT_TRUE(sheet->formatButtonEnabled());
    EXPECT_EQ(SnackBar::current(window.get()), nullptr);  // a finished export says nothing
}

// Where the window shows web pages each redraw of the spinner recomposes the
// whole window on the window's thread, taken from the export running
// meanwhile: the busy button's spinner turns a quarter at a time. Its turn is
// walked through in small steps, each redraw it asks for let through.
TEST_F(MoreOptionsSheetTest, TheBusySpinnerRedrawsFourTimesATurn) {
    v.openScore();
    v.exports.s->gated = true;
    MoreOptionsSheet* sheet = open();
    sheet->tapExport();
    auto* spinner = sheet->findChild<Spinner*>(QStringLiteral("export-spinner"));
    ASSERT_NE(spinner, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return spinner->isVisible() && spinner->isSpinning(); }));
    auto* turning = spinner->findChild<QVariantAnimation*>();
    ASSERT_NE(turning, nullptr);
    // Stops the clock from moving the angle, so that only the times set below do.
    turning->pause();
    // Lets redraws already asked for happen before the counting starts.
    test::settle();
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            // False passes the event on, so the spinner is still painted and merely counted.
            return false;
        }
    } count;
    spinner->installEventFilter(&count);
    std::set<double> angles;
    // Events are handled after every 5 ms step because Qt merges pending updates of a widget into
    // one paint. Without that, a spinner asking for a redraw at each step would look as sparing as
    // one that asks four times a turn.
    for (int ms = 0; ms < turning->duration(); ms += 5) {
        turning->setCurrentTime(ms);
        QCoreApplication::processEvents();
        angles.insert(spinner->angle());
    }
    EXPECT_EQ(angles, (std::set<double>{0, 90, 180, 270}));  // it still turns, all the way
    // One paint for each quarter at most. The first angle may already be on screen and need none.
    EXPECT_LE(count.paints, 4);
    turning->resume();
    v.exports.release();
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->exportButtonBusy(); }));
}

TEST_F(MoreOptionsSheetTest, FailuresShowTheirSnackBars) {
    struct Case {
        test::FakeExporter::Shared::Outcome outcome;
        QString message;
    };
    // An exportError brings its own message to the user, while other failures get the general one.
    const Case cases[] = {
        {test::FakeExporter::Shared::Outcome::exportError,
         QStringLiteral("Could not write the file.")},
        {test::FakeExporter::Shared::Outcome::otherError,
         QStringLiteral("Export failed. Please try again.")},
    };
    v.openScore();
    for (const Case& c : cases) {
        v.exports.s->outcome = c.outcome;
        MoreOptionsSheet* sheet = open();
        sheet->selectFormat(ExportFormat::pdf);
        sheet->tapExport();
        ASSERT_TRUE(test::waitUntil([&] { return SnackBar::current(window.get()) != nullptr; }));
        EXPECT_EQ(SnackBar::current(window.get())->text(), c.message);
        EXPECT_EQ(SnackBar::current(window.get())->kind(), SnackKind::failure);
        EXPECT_FALSE(sheet->exportButtonBusy());
        // A PDF has no tempo, so none is passed, unlike the audio export above.
        EXPECT_EQ(v.exports.s->calls.back().bpm, std::nullopt);
        // The next round waits for a snack bar to exist, and an old one left here would end that
        // wait at once with the wrong text.
        delete SnackBar::current(window.get());
        delete sheet;
    }
}

TEST_F(MoreOptionsSheetTest, ASheetClosedMidExportStaysQuiet) {
    v.openScore();
    v.exports.s->gated = true;
    // A failure is chosen because a finished export shows nothing anyway, so only a failure can
    // reveal a closed sheet that still speaks up.
    v.exports.s->outcome = test::FakeExporter::Shared::Outcome::exportError;
    MoreOptionsSheet* sheet = open();
    sheet->tapExport();
    test::settle();
    // Deleted while its export is still held back, so the release below resumes an export whose
    // sheet is gone.
    delete sheet;
    v.exports.release();
    // The condition is never true, so this simply runs the event loop for 100 ms, time enough for
    // a late message to show up.
    test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(SnackBar::current(window.get()), nullptr);
    // A new sheet starts with nothing running.
    MoreOptionsSheet* again = open();
    EXPECT_FALSE(again->exportButtonBusy());
}

TEST_F(MoreOptionsSheetTest, TheExportPageIsHeldOnlyWhileTheSheetIsOpen) {
    v.openScore();
    // Shared with the hold's deleter, so the counter lives as long as the last hold does.
    auto held = std::make_shared<int>(0);
    ViewerControlsDeps deps = v.deps();
    deps.holdExportPage = [held](const QString&) -> std::shared_ptr<void> {
        ++*held;
        // A shared_ptr given a deleter runs it even for a null pointer, so the count drops when
        // the last copy of the hold goes.
        return std::shared_ptr<void>(nullptr, [held](void*) { --*held; });
    };
    auto* sheet = new MoreOptionsSheet(deps, window.get());
    sheet->show();
    // Starting the page holds the window's thread: the sheet is drawn first.
    EXPECT_EQ(*held, 0);
    ASSERT_TRUE(test::waitUntil([&] { return *held == 1; }));
    delete sheet;
    // Checked without running the event loop: the sheet gives up its hold while being deleted, not
    // at some later time.
    EXPECT_EQ(*held, 0);
    // A sheet closed before it was drawn never asks for the page.
    auto* unseen = new MoreOptionsSheet(deps, window.get());
    // No events are handled between showing and deleting, so this sheet is never painted.
    unseen->show();
    delete unseen;
    test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(*held, 0);
}

// What the page engraves ahead is the text an export of the open score
// hands over, and follows that text while the sheet is open.
TEST_F(MoreOptionsSheetTest, TheExportPageEngravesTheOpenScoresTextAndFollowsIt) {
    const QString first = QStringLiteral("<score-partwise><part id=\"P1\"/></score-partwise>");
    const QString second = QStringLiteral("<score-partwise><part id=\"P2\"/></score-partwise>");
    v.openScore(first);
    // The first list keeps every request in order, and the second only those whose hold is still
    // alive. Together they tell a replaced hold from one kept alongside the new one.
    struct Holds {
        QStringList asked;
        QStringList held;
    };
    auto holds = std::make_shared<Holds>();
    ViewerControlsDeps deps = v.deps();
    deps.holdExportPage = [holds](const QString& xml) -> std::shared_ptr<void> {
        holds->asked << xml;
        holds->held << xml;
        // removeOne takes out a single entry, so two holds on the same text would be counted
        // separately.
        return std::shared_ptr<void>(nullptr,
                                     [holds, xml](void*) { holds->held.removeOne(xml); });
    };
    auto* sheet = new MoreOptionsSheet(deps, window.get());
    sheet->show();
    ASSERT_TRUE(test::waitUntil([&] { return !holds->asked.isEmpty(); }));
    EXPECT_EQ(holds->asked, QStringList{first});
    // Changes that leave the score alone ask for nothing new.
    v.playback().setBpm(96);
    v.playback().setInstrument(Instrument::flute);
    EXPECT_EQ(holds->asked, QStringList{first});
    // Another text: engraved ahead instead of the old one.
    v.openScore(second);
    EXPECT_EQ(holds->asked, (QStringList{first, second}));
    // Only the new text is left, so the sheet let go of the old hold when it took the new one.
    EXPECT_EQ(holds->held, QStringList{second});
    // An export hands the page the same text it engraves, and takes the
    // page; once it is done, the sheet asks for one again, for the next.
    v.exports.s->gated = true;
    sheet->selectFormat(ExportFormat::pdf);
    sheet->tapExport();
    ASSERT_TRUE(test::waitUntil([&] { return !v.exports.s->calls.empty(); }));
    // The exported text must equal the one held, or the page would have engraved the wrong score
    // ahead. value(0) gives an empty string if nothing is held, which fails the comparison instead
    // of crashing.
    EXPECT_EQ(v.exports.s->calls.back().data.value(QStringLiteral("musicXml")).toString(),
              holds->held.value(0));
    test::settle();
    EXPECT_EQ(holds->asked, (QStringList{first, second})) << "asked again before the export ended";
    v.exports.release();
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->exportButtonBusy(); }));
    // The third request repeats the same text, as the score has not changed since the export
    // began.
    EXPECT_EQ(holds->asked, (QStringList{first, second, second}));
    EXPECT_EQ(holds->held, QStringList{second});
    delete sheet;
    EXPECT_TRUE(holds->held.isEmpty());
}

TEST_F(MoreOptionsSheetTest, AnUnsetLibraryExporterFailsWithTheGenericMessage) {
    v.openScore();
    // The hooks are one object for the whole program, so the exporter found here is put back at
    // the end for the tests that follow.
    auto saved = LibraryHooks::instance().exportRecord;
    LibraryHooks::instance().exportRecord = {};
    ViewerControlsDeps deps = v.deps();
    // Replaces the rig's fake with the exporter that goes through the library hooks, so the
    // emptied hook is what the tap runs into.
    deps.exporter = libraryHooksExporter();
    auto* sheet = new MoreOptionsSheet(deps, window.get());
    sheet->show();
    sheet->tapExport();
    ASSERT_TRUE(test::waitUntil([&] { return SnackBar::current(window.get()) != nullptr; }));
    EXPECT_EQ(SnackBar::current(window.get())->text(),
              QStringLiteral("Export failed. Please try again."));
    LibraryHooks::instance().exportRecord = saved;
}

TEST_F(MoreOptionsSheetTest, ExportVideoOpensTheVideoSheetOverTheOptions) {
    v.openScore();
    MoreOptionsSheet* sheet = open();
    sheet->tapExportVideo();
    test::settle();
    EXPECT_EQ(v.videoSheets, 1);
    EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("fake-video-sheet")), nullptr);
    // The options stay open below the video sheet instead of being replaced by it.
    EXPECT_TRUE(sheet->isVisible());
}

}  // namespace
}  // namespace md
