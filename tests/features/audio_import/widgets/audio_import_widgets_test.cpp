// The cropper panel under the mouse and the recorder sheet's buttons, views
// and countdown on a test clock. Pictures are written when
// MELODRIFT_SCREENSHOT_DIR is set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "core/theme/app_fonts.h"
#include "features/audio_import/clock_players_fixture.h"
#include "features/audio_import/fixture_recorder_fixture.h"
#include "features/audio_import/widgets/audio_cropper.h"
#include "features/audio_import/widgets/audio_recorder_sheet.h"
#include "features/audio_import/widgets/choice_cards.h"
#include "support/test_support.h"

namespace md {
namespace {

using namespace std::chrono_literals;

// Does nothing unless the variable is set, so ordinary runs skip the delay. The folder must
// already exist, since saving doesn't create it and a failed save fails the test.
void saveShot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    // The condition never holds, so this is a plain 300 ms pause that lets the widget finish
    // painting before the grab.
    test::waitUntil([] { return false; }, 300);
    EXPECT_TRUE(w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

// GoogleTest builds a new fixture for each test, so no test sees another's files or clock time.
// The members outlive the widgets made in a test body, so the folder is still there while those
// are destroyed.
class ImportWidgetsTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, as the widgets measure and draw their text
    // with these fonts.
    static void SetUpTestSuite() { AppFonts::load(); }
    QTemporaryDir dir;
    std::shared_ptr<test::ManualTimerSource> clock = std::make_shared<test::ManualTimerSource>();
};

TEST_F(ImportWidgetsTest, TheCropperPanelMovesAHandleUnderTheMouseAndReportsOnRelease) {
    auto players = std::make_shared<test::ClockPlayers>();
    // 65000 ms is the 1:05 that the labels show below.
    players->durationMs = 65000;
    AudioCropperDeps deps;
    deps.players = players;
    deps.folder = dir.path();
    deps.timers = clock;
    // Flat bars stand in for reading a waveform from the bytes, which aren't real audio.
    deps.bars = [](QByteArray, QString) -> Task<QList<double>> { co_return flatBars(0.5); };
    // Declared before the cropper, which holds a callback that refers to it, so the list is
    // destroyed after the cropper.
    QList<CropRange> reports;
    AudioCropper cropper(
        {"ID3 a"}, QColor(0xF3, 0xC9, 0x69), "Trim audio", QString("a.mp3"),
        [&](CropRange r) { reports.append(r); }, deps);
    cropper.resize(520, 150);
    cropper.show();
    // Loading itself sends one report of the whole range, so both conditions are awaited. That
    // report is the one counted during the drag.
    ASSERT_TRUE(
        test::waitUntil([&] { return !cropper.session().state().loading && !reports.isEmpty(); }));
    EXPECT_EQ(cropper.selectionText(), "Selection 1:05");
    EXPECT_EQ(cropper.startText(), "0:00");
    EXPECT_EQ(cropper.endText(), "1:05");
    ASSERT_TRUE(test::waitUntil([&] { return cropper.area()->opacity() == 1.0; }));

    QWidget* area = cropper.area();
    const int w = area->width();
    // The press lands 4 px inside the right edge, on the end handle. Releasing at half the width
    // must give half of 65000 ms, 32500. At 520 px a pixel is 125 ms, so the 200 ms tolerance
    // covers rounding but not a handle left 4 px (500 ms) behind the mouse.
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(w - 4, 28));
    QTest::mouseMove(area, QPoint(w / 2, 28));
    EXPECT_EQ(reports.size(), 1) << "nothing while dragging";
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(w / 2, 28));
    ASSERT_EQ(reports.size(), 2);
    ASSERT_TRUE(reports.last().end.has_value());
    EXPECT_NEAR(double(reports.last().end->count()), 32500, 200);
    EXPECT_EQ(cropper.endText(), formatCropTime(*reports.last().end));
    saveShot(&cropper, "cropper");
}

TEST_F(ImportWidgetsTest, TheCropperSaysWhyARecordingTooLongCannotPlay) {
    auto players = std::make_shared<test::ClockPlayers>();
    // The bars still load here; only the player refuses, and its reason must reach the note.
    players->tooLong = true;
    AudioCropperDeps deps;
    deps.players = players;
    deps.folder = dir.path();
    deps.timers = clock;
    deps.bars = [](QByteArray, QString) -> Task<QList<double>> { co_return flatBars(0.5); };
    AudioCropper cropper(
        {"ID3 a"}, QColor(0xF3, 0xC9, 0x69), "Trim audio", QString("a.mp3"), [](CropRange) {},
        deps);
    cropper.resize(520, 150);
    cropper.show();
    auto* note = cropper.findChild<QLabel*>(QStringLiteral("cropUnreadable"));
    ASSERT_NE(note, nullptr);
    // isVisible is true only once the note and its parents are shown, so the cropper has to be
    // shown first.
    ASSERT_TRUE(test::waitUntil([&] { return note->isVisible(); }));
    EXPECT_EQ(note->text(), "too long to play");
}

TEST_F(ImportWidgetsTest, TheRecorderSheetTakesTheRecordingOnceAfterHalfASecond) {
    auto recorder = std::make_shared<test::FixtureRecorder>();
    RecorderSheetDeps deps;
    // The factory hands out the same recorder the test holds, which lets the test read its path
    // and count its stops.
    deps.recorder = [recorder] { return recorder; };
    deps.folder = dir.path();
    deps.timers = clock;
    AudioRecorderSheet sheet(300s, deps);
    int closes = 0;
    std::optional<QByteArray> result;
    sheet.setOnClosed([&](std::optional<QByteArray> r) {
        ++closes;
        result = std::move(r);
    });
    sheet.resize(420, 440);
    sheet.show();
    ASSERT_TRUE(test::waitUntil([&] { return sheet.viewName() == "recording"; }));
    EXPECT_TRUE(recorder->path.startsWith(dir.path() + "/melodrift_rec_"));
    EXPECT_FALSE(sheet.useButton()->isEnabled());
    // Time moves only through advance. At 400 ms the button is still off; the tick at 600 ms is
    // the first past half a second.
    clock->advance(400ms);
    EXPECT_FALSE(sheet.useButton()->isEnabled());
    clock->advance(200ms);  // the clock ticks every 200 ms
    EXPECT_TRUE(sheet.useButton()->isEnabled());
    recorder->amplitude(-9);
    EXPECT_EQ(sheet.statusText(), "Recording\u2026  \u00B7  up to 5 min");
    // 600 ms have already passed, so this brings the total to exactly 270 s: 04:30 elapsed, and 30
    // s left of the 300 s limit.
    clock->advance(270s - 600ms);
    EXPECT_EQ(sheet.elapsedText(), "04:30");
    EXPECT_EQ(sheet.statusText(), "00:30 left");
    saveShot(&sheet, "recorder");

    sheet.useButton()->click();
    // The second click comes before the event loop runs again, while the first may still be
    // finishing. It must not stop the recorder or close the sheet twice.
    sheet.useButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return closes > 0; }));
    // Gives a late second close time to arrive before the count is checked.
    test::waitUntil([] { return false; }, 50);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(recorder->stops, 1);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->contains("ftypM4A"));
    EXPECT_FALSE(sheet.cancelButton()->isEnabled());
}

TEST_F(ImportWidgetsTest, ARefusedMicrophoneShowsTheDeniedViewAndCloseGivesNothing) {
    auto recorder = std::make_shared<test::FixtureRecorder>();
    recorder->granted = false;
    RecorderSheetDeps deps;
    deps.recorder = [recorder] { return recorder; };
    deps.folder = dir.path();
    deps.timers = clock;
    AudioRecorderSheet sheet(300s, deps);
    // The outer optional tells whether the callback ran, the inner one whether it brought a
    // recording. Closing without one must set the outer and leave the inner empty.
    std::optional<std::optional<QByteArray>> result;
    sheet.setOnClosed([&](std::optional<QByteArray> r) { result = std::move(r); });
    sheet.resize(420, 440);
    sheet.show();
    ASSERT_TRUE(test::waitUntil([&] { return sheet.viewName() == "denied"; }));
    EXPECT_TRUE(recorder->path.isEmpty()) << "no recording file is made";
    // The desktop has no microphone permission: the only refusal is a missing microphone.
    auto* heading = sheet.findChild<QLabel*>(QStringLiteral("noMicrophone"));
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->text(), "No microphone found");
    auto* hint = sheet.findChild<QLabel*>(QStringLiteral("noMicrophoneHint"));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(),
              "Connect a microphone to record live audio, then open the recorder again.");
    saveShot(&sheet, "recorder_denied");
    sheet.closeButton()->click();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
}

// Wrapped text in the recorder makes it taller than it first asks to be:
// the sheet still holds its Close button whole, narrow and wide.
TEST_F(ImportWidgetsTest, TheRecorderSheetHoldsItsCloseButtonWhole) {
    for (int width : {600, 1200}) {
        SCOPED_TRACE(width);
        auto recorder = std::make_shared<test::FixtureRecorder>();
        recorder->granted = false;
        RecorderSheetDeps deps;
        deps.recorder = [recorder] { return recorder; };
        deps.folder = dir.path();
        deps.timers = clock;
        QWidget window;
        window.resize(width, 800);
        window.show();
        // The window and deps are parameters, not captures: a coroutine copies its parameters into
        // its own frame, while captures stay in the lambda object.
        auto opening = [](QWidget* w, RecorderSheetDeps deps) -> Task<> {
            auto opened = AudioRecorderSheet::open(w, 300s, std::move(deps));
            co_await std::move(opened);
        };
        fireAndForget(opening(&window, deps), "Test");
        QPushButton* close = nullptr;
        // The sheet is built after open starts, so the button is looked up again on each poll.
        ASSERT_TRUE(test::waitUntil([&] {
            close = window.findChild<QPushButton*>(QStringLiteral("closeRecorder"));
            return close && close->isVisible();
        }));
        QApplication::processEvents();
        // The visible region leaves out whatever a parent clips, so it equals the full rect only
        // when no edge is cut off.
        EXPECT_EQ(close->visibleRegion().boundingRect(), close->rect())
            << "shown " << close->visibleRegion().boundingRect().height() << " of "
            << close->height();
        if (width == 600) saveShot(&window, "recorder_sheet");
        // Closing inside the loop body lets the opening coroutine finish while its window still
        // exists.
        close->click();
        QApplication::processEvents();
    }
}

// The mode cards' radio mark keeps clear of the title beside it.
TEST_F(ImportWidgetsTest, TheModeCardsRadioMarkKeepsClearOfItsTitle) {
    ChoiceCard card(QStringLiteral("Piano"), QStringLiteral("Best for solo piano recordings."));
    // heightForWidth gives -1 when a widget's height doesn't depend on its width; 80 is used then.
    card.resize(360, card.heightForWidth(360) > 0 ? card.heightForWidth(360) : 80);
    card.show();
    QApplication::processEvents();
    const QRect title = card.titleLabel()->geometry();
    EXPECT_FALSE(card.radioRect().intersects(QRectF(title)));
    // Rectangles that merely touch don't intersect, so the gap is measured as well: at least 8 px,
    // with the title to the right of the mark.
    EXPECT_GE(title.left() - card.radioRect().right(), 8.0);
    saveShot(&card, "mode_card");
}

}  // namespace
}  // namespace md
