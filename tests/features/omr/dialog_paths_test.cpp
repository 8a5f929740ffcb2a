// The scanner, the add-page flow and the processing screen with their real
// dialogs: every way a dialog can close (Done, Cancel, the window's close
// button, Escape) leads on. Only the file picker is scripted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include "features/audio_import/widgets/audio_file_dialog.h"
#include "features/library/data/import_service.h"
#include "features/omr/data/qt_camera_backend.h"
#include "features/omr/fixture_camera.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/omr/screens/add_page_flow.h"
#include "features/omr/screens/processing_screen.h"
#include "features/omr/screens/scanner_screen.h"
#include "features/omr/widgets/crop_dialog.h"
#include "hive/hive_service.h"
#include "routing/app_router.h"
#include "support/file_dialog_probe.h"
#include "support/heic_picture.h"
#include "support/test_support.h"

namespace md {
namespace {

// Bringing a page up to 3200 pixels takes a while on a busy machine.
constexpr int kPageWaitMs = 30000;

// Serves two dialogs: in the crop dialog done accepts the crop, and in the failed-scan dialog it
// stands for the button named tryAgain.
enum class Closing { done, cancel, closeButton, escape };

const char* nameOf(Closing c) {
    switch (c) {
        case Closing::done: return "Done";
        case Closing::cancel: return "Cancel";
        case Closing::closeButton: return "close button";
        case Closing::escape: return "Escape";
    }
    // Not reached for the four values above. It is there because the switch has no default and the
    // function must return something.
    return "";
}

// Goes through all widgets of the application, so it needs no knowledge of a dialog's parent.
// Hidden ones are left out, because a dialog that was closed can live on until its deletion is
// due.
QList<CropDialog*> shownCropDialogs() {
    QList<CropDialog*> found;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = dynamic_cast<CropDialog*>(w); d && d->isVisible()) found << d;
    return found;
}

// Runs events for up to ten seconds and returns null if no dialog came, which callers have to
// check. It takes the first one shown and cannot tell a new dialog from an old one that is still
// visible.
CropDialog* waitForCropDialog() {
    CropDialog* dialog = nullptr;
    test::waitUntil(
        [&] {
            const auto shown = shownCropDialogs();
            dialog = shown.isEmpty() ? nullptr : shown.first();
            return dialog != nullptr;
        },
        10000);
    return dialog;
}

// Closes the dialog the way a user would; Done crops to the upper half.
void closeDialog(CropDialog* dialog, Closing how) {
    switch (how) {
        case Closing::done: {
            // The crop starts as the whole picture, so half its height keeps the same share at
            // whatever scale the dialog works. A 300 x 400 picture ends at the shape of 300 x 200,
            // a ratio of 1.5.
            const QRect whole = dialog->cropRect();
            dialog->setCropRect(QRect(0, 0, whole.width(), whole.height() / 2));
            dialog->findChild<QPushButton*>("done")->click();
            break;
        }
        case Closing::cancel:
            dialog->findChild<QPushButton*>("cancel")->click();
            break;
        case Closing::closeButton:
            dialog->close();
            break;
        case Closing::escape: {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // Sent straight to the dialog, so the key arrives without the dialog having the focus.
            // The event may live on the stack, since sendEvent delivers at once and does not take
            // ownership.
            QApplication::sendEvent(dialog, &press);
            break;
        }
    }
}

QString writePicture(const QTemporaryDir& dir, const QString& name, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QString path = dir.filePath(name);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so works only in
    // functions returning void.
    EXPECT_TRUE(image.save(path, "JPEG"));
    return path;
}

class DialogPathsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    // A shown scanner whose gallery gives the picker's files to the real crop dialog.
    std::unique_ptr<ScannerScreen> scannerPicking(std::shared_ptr<test::FixturePicker> picker) {
        ScannerScreenDeps deps;
        // The list of cameras is left empty, so the scanner has none to open and these tests work
        // through the gallery alone.
        deps.cameras = std::make_shared<test::FixtureCameraBackend>();
        // The test keeps its own pointer to the same picker and can change the paths for a later
        // call.
        deps.picker = std::move(picker);
        deps.cropper = std::make_shared<DialogImageCropper>();
        // Does nothing, so that no recognition starts from these tests.
        deps.startRecognition = [](QList<CapturedImage>) {};
        auto screen = std::make_unique<ScannerScreen>(deps);
        screen->resize(390, 760);
        screen->show();
        return screen;
    }
};

TEST_F(DialogPathsTest, TheScannerAddsThePageHoweverTheCropDialogCloses) {
    auto picker = std::make_shared<test::FixturePicker>();
    for (Closing how : {Closing::done, Closing::cancel, Closing::closeButton, Closing::escape}) {
        SCOPED_TRACE(nameOf(how));
        // Written under the same name in each pass, replacing the picture of the pass before.
        picker->paths = {writePicture(dir, "page.jpg", QSize(300, 400))};
        // A new screen for each way of closing, so the count of pages starts at zero and one page
        // means this pass added it.
        const auto shown = scannerPicking(picker);
        ScannerScreen& screen = *shown;
        screen._onGallery();
        CropDialog* dialog = waitForCropDialog();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(screen.isProcessing());
        // The processing veil leaves the way back open.
        auto* back = screen.findChild<QPushButton*>("back");
        // childAt returns the topmost child at a point, so a veil lying over the button and
        // catching the mouse would be returned in its place.
        EXPECT_EQ(screen.childAt(back->geometry().center()), back);
        closeDialog(dialog, how);
        // The page is brought up to size after the dialog closes, hence the long limit.
        ASSERT_TRUE(test::waitUntil([&] { return screen.pages().size() == 1; }, kPageWaitMs));
        EXPECT_FALSE(screen.isProcessing());
        QImage page;
        ASSERT_TRUE(page.loadFromData(screen.pages()[0].bytes, "JPEG"));
        // Done kept the upper half (3:2 wide), every other way the whole picture (3:4).
        const double ratio = double(page.width()) / page.height();
        EXPECT_NEAR(ratio, how == Closing::done ? 1.5 : 0.75, 0.02);
    }
}

TEST_F(DialogPathsTest, AHeicPhotoFromTheGalleryBecomesAScanPage) {
    // A phone's photo of a page: the top half printed dark.
    QImage photo(300, 400, QImage::Format_RGB32);
    photo.fill(Qt::white);
    // Rows 0 to 199 of 400 are dark, which lets the checks below tell top from bottom.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) photo.setPixel(x, y, qRgb(30, 30, 30));
    const QString path = dir.filePath(QStringLiteral("IMG_0001.heic"));
    ASSERT_TRUE(test::writeHeic(photo, path));
    auto picker = std::make_shared<test::FixturePicker>();
    picker->paths = {path};
    const auto shown = scannerPicking(picker);
    ScannerScreen& screen = *shown;
    screen._onGallery();
    CropDialog* dialog = waitForCropDialog();
    ASSERT_TRUE(dialog) << "the photo opens in the crop dialog";
    // Cancel keeps the whole photo, so both halves are there to be checked.
    closeDialog(dialog, Closing::cancel);
    ASSERT_TRUE(test::waitUntil([&] { return screen.pages().size() == 1; }, kPageWaitMs));
    QImage page;
    ASSERT_TRUE(page.loadFromData(screen.pages()[0].bytes, "JPEG"));
    EXPECT_NEAR(double(page.width()) / page.height(), 0.75, 0.02);
    // Looks at the middle of each half: 30 was drawn above and 255 below, and the limits of 80 and
    // 200 leave room for lossy compression. A page turned upside down would fail both checks.
    EXPECT_LT(qGray(page.pixel(page.width() / 2, page.height() / 4)), 80);
    EXPECT_GT(qGray(page.pixel(page.width() / 2, page.height() * 3 / 4)), 200);
}

// Each file dialog offers the kinds of file it takes first, by name, and
// every file last.
TEST_F(DialogPathsTest, EveryFileDialogOffersItsOwnTypesFirstAndAllFilesLast) {
    QWidget view;
    view.resize(390, 760);
    view.show();
    const AddPageSteps steps = defaultAddPageSteps(&view);
    // Lives outside the table so that the import outlasts the lambda that starts it, and can be
    // followed to its end once its dialog has been cancelled.
    std::optional<Task<std::optional<QString>>> importing;
    struct Case {
        const char* name;
        std::function<void()> open;
        QString first;
    };
    const Case cases[] = {
        {"score import", [&] { importing.emplace(ImportService::pickAndImport()); },
         "Scores (*.musicxml *.mxl *.xml)"},
        {"scanner gallery", [] { FileDialogImagePicker().pickImages(); },
         "Images (*.jpg *.jpeg *.png *.heic *.webp *.tif *.tiff *.gif *.bmp)"},
        {"added page", [&] { steps.pickImage(PageSource::gallery, dir.path()); },
         "Images (*.jpg *.jpeg *.png *.heic *.webp *.tif *.tiff *.gif *.bmp)"},
        {"audio", [] { AudioFileDialog().pickAudioFile(); },
         "Audio (*.mp3 *.wav *.m4a *.flac *.aac *.ogg)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::OfferedFiles offered = test::cancelNextFileDialog(c.open);
        ASSERT_TRUE(offered.shown);
        // Compares the complete list, so an additional filter or a different order fails as well.
        EXPECT_EQ(offered.nameFilters, (QStringList{c.first, QStringLiteral("All Files (*)")}));
    }
    if (importing) EXPECT_FALSE(test::run(std::move(*importing))) << "cancelled: nothing imported";
}

TEST_F(DialogPathsTest, SeveralPagesOpenOneCropDialogAfterAnother) {
    auto picker = std::make_shared<test::FixturePicker>();
    picker->paths = {writePicture(dir, "1.jpg", QSize(300, 400)),
                     writePicture(dir, "2.jpg", QSize(300, 400)),
                     writePicture(dir, "3.jpg", QSize(300, 400))};
    const auto shown = scannerPicking(picker);
    ScannerScreen& screen = *shown;
    screen._onGallery();
    // One way for each of the three pictures. Closing or cancelling must not end the batch, as
    // three pages are expected at the end.
    const Closing ways[] = {Closing::done, Closing::closeButton, Closing::cancel};
    for (Closing how : ways) {
        SCOPED_TRACE(nameOf(how));
        CropDialog* dialog = nullptr;
        // Marked rather than remembered by address: a new dialog may take the
        // memory of one already closed and deleted.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                // This shown hides the outer one, which keeps the scanner alive. A dialog already
                // marked counts as none, so the wait goes on until the next one is up.
                const auto shown = shownCropDialogs();
                dialog = shown.isEmpty() || shown.first()->property("handledByTest").toBool()
                             ? nullptr
                             : shown.first();
                return dialog != nullptr;
            },
            kPageWaitMs));
        // The next dialog may open only after the one before has closed.
        EXPECT_EQ(shownCropDialogs().size(), 1);
        EXPECT_TRUE(screen.pages().isEmpty());  // the batch is appended at once
        // Marked before it is closed, since the pointer may no longer be valid after that, and an
        // unmarked dialog could be taken for the next one.
        dialog->setProperty("handledByTest", true);
        closeDialog(dialog, how);
    }
    ASSERT_TRUE(test::waitUntil([&] { return screen.pages().size() == 3; }, kPageWaitMs));
    EXPECT_FALSE(screen.isProcessing());
}

// Accepts each page and keeps its bytes, so that the test can decode what was really sent and read
// the crop from its shape.
class AppendingBackend : public OmrBackend {
public:
    QList<QByteArray> appended;
    Task<OmrResult> processMultiple(QList<QByteArray>, PageCallback, OmrProvider,
                                    JobCallback) override {
        co_return OmrResult{};
    }
    Task<OmrResult> appendPage(QString xml, QString originId, QByteArray page, PercentCallback,
                               OmrProvider e, QString scoreId) override {
        appended.append(page);
        co_return OmrResult{xml + "<more/>", e, 1, originId, scoreId};
    }
};

TEST_F(DialogPathsTest, AnAddedPageIsAppendedHoweverTheCropDialogCloses) {
    test::run(HiveService::instance().init(dir.path()));
    auto backend = std::make_shared<AppendingBackend>();
    OmrNotifier& holder = OmrNotifier::instance();
    holder.setRepository(backend);
    const QString picture = writePicture(dir, "next.jpg", QSize(400, 600));
    QWidget view;
    view.resize(900, 700);
    view.show();
    for (Closing how : {Closing::done, Closing::cancel, Closing::closeButton, Closing::escape}) {
        SCOPED_TRACE(nameOf(how));
        // The append of the pass before left its suffix on the score, so each pass starts from the
        // plain one again.
        holder.setResult(
            OmrResult{"<score/>", OmrProvider::cache, 0, QString("hash-1"), QString("scan-1")});
        backend->appended.clear();
        AddPageSteps steps = defaultAddPageSteps(&view);
        // The picture's path is captured by value, but it lives in the closure, so steps has to
        // last until the flow has asked for it.
        steps.pickImage = [picture](PageSource, QString) -> Task<std::optional<QString>> {
            co_return std::optional<QString>(picture);
        };
        // Started without waiting for its end: the flow stops at a crop dialog that this test must
        // close itself, so waiting here would never finish.
        fireAndForget(processNewPage(PageSource::gallery, steps), "AddPageTest");
        CropDialog* dialog = waitForCropDialog();
        ASSERT_TRUE(dialog);
        closeDialog(dialog, how);
        ASSERT_TRUE(test::waitUntil([&] { return backend->appended.size() == 1; }, kPageWaitMs));
        QImage sent;
        ASSERT_TRUE(sent.loadFromData(backend->appended[0], "JPEG"));
        // Done leaves 400 x 300 of the 400 x 600 picture, a ratio of 4:3. The other ways send all
        // of it, 2:3.
        EXPECT_NEAR(double(sent.width()) / sent.height(), how == Closing::done ? 4.0 / 3 : 2.0 / 3,
                    0.02);
        // The preparing dialog has gone.
        EXPECT_TRUE(test::waitUntil([&] {
            // A hidden dialog is as good as a deleted one here, since its deletion may still be
            // waiting in the event queue.
            const auto* d = view.findChild<QDialog*>("preparingDialog");
            return !d || !d->isVisible();
        }));
    }
    holder.setRepository(nullptr);
    holder.reset();
    HiveService::instance().close();
}

TEST_F(DialogPathsTest, ClosingScanFailedInAnyWayLeavesTheProcessingScreen) {
    auto& router = AppRouter::instance();
    // Cancel is left out; in this dialog the buttons are represented by tryAgain alone.
    for (Closing how : {Closing::done, Closing::closeButton, Closing::escape}) {
        SCOPED_TRACE(nameOf(how));
        OmrNotifier& holder = OmrNotifier::instance();
        holder.setRepository(nullptr);
        // A run without a back end fails at once.
        test::run(holder.processMultiple({CapturedImage{"p", "/p.jpg"}}));
        // The failure has to stand in the holder before the screen is made, so that the screen
        // opens on a run that has already ended.
        ASSERT_EQ(holder.state().kind, OmrState::Kind::error);
        auto* screen = new ProcessingScreen;
        // Kept in a variable although its value is not used, so that the task lives until the end
        // of the pass.
        Task<QVariant> shown = router.pushPage(screen, QStringLiteral("/processing"));
        Q_UNUSED(shown);
        QWidget* navigator = router.navigatorWidget();
        navigator->resize(390, 760);
        navigator->show();
        ASSERT_TRUE(test::waitUntil(
            [&] { return screen->errorDialog() && screen->errorDialog()->isVisible(); }));
        QDialog* dialog = screen->errorDialog();
        if (how == Closing::done)
            dialog->findChild<QPushButton*>("tryAgain")->click();
        else if (how == Closing::closeButton)
            dialog->close();
        else {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(dialog, &press);
        }
        EXPECT_TRUE(test::waitUntil([&] { return router.currentRoute() == "/scan"; }));
        // Clears the error, so that the next pass must produce its own.
        holder.reset();
    }
}

// Darkest pixel of a widget as its window shows it, right of `fromX`, as
// luminance 0..255.
int darkestLuminance(QWidget* w, int fromX) {
    // Grabs the window and not the widget alone, so the paper behind a see-through button is in
    // the picture too.
    const QImage image =
        w->window()->grab(QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size())).toImage();
    // Starts at the brightest value, which is also the answer when fromX lies beyond the right
    // edge. A caller asking for dark text then fails instead of passing on nothing.
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = fromX; x < image.width(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

TEST_F(DialogPathsTest, TheAddPageSheetRowsReadOnItsPaperUnderALightTextTheme) {
    // The app's own theme writes light text on its dark screens.
    const QPalette before = QApplication::palette();
    QPalette light = before;
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        light.setColor(role, Qt::white);
    // Set before the sheet is built, and for the whole application, so each colour the sheet does
    // not choose itself comes out white.
    QApplication::setPalette(light);
    QWidget view;
    view.resize(430, 900);
    view.show();
    openAddPageSheet(&view);
    QWidget* sheet = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        sheet = view.findChild<QWidget*>("addPageSheet");
        return sheet && sheet->isVisible();
    }));
    // The condition never holds, so this simply runs events for 50 ms after the sheet has become
    // visible.
    test::waitUntil([] { return false; }, 50);
    for (const char* row : {"Take Photo", "Choose from Gallery"}) {
        auto* button = sheet->findChild<QPushButton*>(QString::fromLatin1(row));
        // Rows are found by object name, which equals the English label.
        ASSERT_TRUE(button) << row;
        // Its words, right of the icon.
        EXPECT_LT(darkestLuminance(button, 48), 90) << row << " is not dark on the paper";
    }
    // A picture is written only when the variable names a folder; an ordinary run leaves no file.
    const QString shots = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR");
    if (!shots.isEmpty()) view.grab().save(QDir(shots).filePath(QStringLiteral("add-page-sheet.png")));
    // The palette belongs to the application and not to the fixture, so later tests would inherit
    // the white text.
    QApplication::setPalette(before);
}

}  // namespace
}  // namespace md
