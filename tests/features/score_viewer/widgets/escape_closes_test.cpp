// Escape on a desktop is the tap outside: it closes the topmost sheet, popup
// or dialog, and leaves those the user may not dismiss.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "features/audio_import/widgets/audio_recorder_sheet.h"
#include "features/omr/screens/add_page_flow.h"
#include "features/omr/widgets/crop_dialog.h"
#include "features/score_viewer/viewer_rig.h"
#include "features/score_viewer/widgets/instrument_picker.h"
#include "features/score_viewer/widgets/more_options_sheet.h"
#include "features/score_viewer/widgets/tempo_controls.h"
#include "features/update/update_dialog.h"
#include "support/test_support.h"

namespace md {
namespace {

using namespace std::chrono_literals;

// A recorder that never hears anything: the sheet only has to be open.
class QuietRecorder final : public Recorder {
public:
    Task<bool> hasPermission() override { co_return true; }
    Task<> start(QString) override { co_return; }
    // The callback is dropped, so no level ever reaches the sheet.
    void setOnAmplitude(std::function<void(double)>) override {}
    Task<std::optional<QString>> stop() override { co_return std::nullopt; }
};

// Where the key goes: the popup, else the modal dialog, else what has focus.
void pressEscape(QWidget* window) {
    // A popup takes keys ahead of a modal dialog, and a dialog ahead of the window below it, so
    // the order of these lookups matters.
    QWidget* target = QApplication::activePopupWidget();
    if (!target) target = QApplication::activeModalWidget();
    // The window itself counts as no dialog: the key then goes to the widget with focus inside it,
    // and to the window only if nothing has focus.
    if (!target || target == window) target = QApplication::focusWidget();
    if (!target) target = window;
    QTest::keyClick(target, Qt::Key_Escape);
    QApplication::processEvents();
}

// Owns the window the surfaces open on and finds them again by object name. The rig is declared
// first and so outlives the window and whatever is still open on it.
class EscapeClosesTest : public ::testing::Test {
public:  // the table's rows open their surfaces on the fixture
    test::ViewerRig v{4};
    QTemporaryDir dir;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    void SetUp() override {
        v.rig.load();
        window->resize(1200, 800);
        window->show();
        window->activateWindow();
    }
    void TearDown() override {
        // Surfaces that are windows of their own are hidden before the window goes, so none is
        // left to catch the next test's key.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != window.get() && w->isVisible()) w->hide();
        window.reset();
        QApplication::processEvents();
    }
    // Searches all widgets and not just the window's children, since a surface may be a top-level
    // window. One that is hidden but not yet deleted counts as closed.
    QWidget* visibleNamed(const char* name) const {
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
        return nullptr;
    }
};

TEST_F(EscapeClosesTest, TheDismissableSurfacesCloseAndTheOthersStay) {
    struct Surface {
        const char* name;
        // The returned check is called long after the opener has ended, so it may capture the
        // fixture or a guarded pointer, but no reference to the opener's locals.
        std::function<std::function<bool()>(EscapeClosesTest&)> open;  // gives "still open?"
        bool closes;
    };
    const Surface surfaces[] = {
        {"the options sheet",
         [](EscapeClosesTest& t) {
             showMoreOptionsSheet(t.window.get(), t.v.deps());
             return [&t] { return t.visibleNamed("more-options-sheet") != nullptr; };
         },
         true},
        {"the tempo popup",
         [](EscapeClosesTest& t) {
             showTempoSheet(t.window.get(), t.v.playback());
             return [&t] { return t.visibleNamed("tempo-sheet") != nullptr; };
         },
         true},
        {"the instrument menu",
         [](EscapeClosesTest& t) -> std::function<bool()> {
             auto* button = new InstrumentMenuButton(Instrument::piano, {}, t.window.get());
             button->show();
             button->tap();
             // The menu may be deleted once it closes. The QPointer then turns null, which reads
             // as closed instead of touching freed memory.
             QPointer<QMenu> menu = button->menu();
             return [menu] { return menu && menu->isVisible(); };
         },
         true},
        {"the recorder",
         [](EscapeClosesTest& t) {
             RecorderSheetDeps deps;
             deps.recorder = [] { return std::make_shared<QuietRecorder>(); };
             deps.folder = t.dir.path();
             // The window and the settings are passed as parameters because a coroutine keeps
             // those in its own frame. Captures would live in this local lambda, which is gone
             // once the opener returns, while the sheet is still open.
             auto recording = [](QWidget* w, RecorderSheetDeps deps) -> Task<> {
                 auto opened = AudioRecorderSheet::open(w, 300s, std::move(deps));
                 co_await std::move(opened);
             };
             // The opener does not wait for the task, so the test can press the key while the
             // recorder is up.
             fireAndForget(recording(t.window.get(), deps), "Test");
             return [&t] { return t.visibleNamed("AudioRecorderSheet") != nullptr; };
         },
         true},
        {"the crop dialog",
         [](EscapeClosesTest& t) -> std::function<bool()> {
             QImage image(300, 200, QImage::Format_RGB32);
             image.fill(Qt::white);
             QPointer<CropDialog> dialog = new CropDialog(image, t.window.get());
             // Unlike exec(), open() returns at once and leaves the dialog showing.
             dialog->open();
             return [dialog] { return dialog && dialog->isVisible(); };
         },
         true},
        {"a forced update",
         [](EscapeClosesTest& t) {
             fireAndForget(UpdateDialog::show(t.window.get(),
                                              {"9.9.9", "https://example.org", true}, nullptr),
                           "Test");
             return [&t] { return t.visibleNamed("UpdateDialog") != nullptr; };
         },
         false},
        {"\"Preparing image…\"",
         [](EscapeClosesTest& t) {
             defaultAddPageSteps(t.window.get()).showPreparing();
             return [&t] { return t.visibleNamed("preparingDialog") != nullptr; };
         },
         false},
    };
    for (const Surface& s : surfaces) {
        SCOPED_TRACE(s.name);
        const std::function<bool()> isOpen = s.open(*this);
        // A surface that never appeared would pass as closed, so the test ends here if one does
        // not open.
        ASSERT_TRUE(test::waitUntil(isOpen)) << "opens";
        pressEscape(window.get());
        // The result is left unused on purpose. A surface that closes ends the wait early, while
        // one that must stay is watched for the full 300 ms, so that a late close is noticed too.
        test::waitUntil([&] { return !isOpen(); }, 300);
        EXPECT_EQ(isOpen(), !s.closes);
        // What stays is closed by its own code before the next row.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != window.get() && w->isVisible()) w->hide();
        // Direct children are enough, since deleting a widget deletes its own children.
        // deleteLater leaves that to the event loop, so no widget is destroyed while one of its
        // own calls may still be running.
        for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            w->deleteLater();
        QApplication::processEvents();
    }
}

}  // namespace
}  // namespace md
