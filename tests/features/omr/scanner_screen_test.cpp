// The scanner screen over the fixture camera, a scripted picker and cropper.
// Pictures are written when MELODRIFT_SCREENSHOT_DIR is set.
#include "features/omr/screens/scanner_screen.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "features/omr/fixture_camera.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/omr/providers/scanner_notifier.h"
#include "features/omr/widgets/capture_controls.h"
#include "features/omr/widgets/crop_dialog.h"
#include "features/omr/widgets/full_screen_image_page.h"
#include "features/omr/widgets/shutter_button.h"
#include "network/server_not_set_up.h"
#include "routing/app_router.h"
#include "shared/utils/page_image_preprocess.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/spinner.h"
#include "support/test_support.h"

namespace md {
namespace {

// Each page is brought up to 3200 pixels on a worker; a busy machine is slow at it.
constexpr int kPreprocessingWaitMs = 30000;

// Without the environment variable this returns before waiting, so ordinary runs lose no time. The
// folder must exist already, since saving does not create it and a failed save fails the test.
void saveScannerShot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    // The condition is never true, so this simply runs the event loop for 300 ms and lets layout
    // and animations settle before the grab.
    test::waitUntil([] { return false; }, 300);
    EXPECT_TRUE(w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

// Crops by keeping the whole picture: the output is the source re-encoded.
class CountingCropper : public ImageCropper {
public:
    int crops = 0;
    Task<std::optional<QString>> crop(QString source, QString folder) override {
        // Counted before the wait, so a test can act while this crop is still under way.
        ++crops;
        auto wait = delay(10);
        co_await std::move(wait);
        // The file name is fixed, so two crops into one folder would overwrite each other; results
        // stay apart only through the folder passed in.
        const QString out = folder + "/cropped.jpg";
        QImage image(source);
        // The exception leaves through the awaited task, which is how an unreadable picture
        // reaches the screen as a failure and not as a cancelled crop.
        if (image.isNull()) throw ImageDecodeError(QStringLiteral("Cannot decode image"));
        image.save(out, "JPEG");
        co_return out;
    }
};

// Holds the scripted camera, picker and cropper that a screen under test shares. Tests change
// these fields before or after the screen is made, and a screen from makeScreen() is a local of
// the test, so it is gone before the members its callback writes to.
class ScannerScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        still = writeImage("still.jpg", Qt::darkGray);
        backend->stillPath = still;
        backend->cameras = {CameraDescription{"rear", "Rear", LensDirection::back}};
    }

    // Writes a 300 by 400 picture in one colour and returns its path. The size is well below the
    // height that preprocessing produces, so scaling up is exercised.
    QString writeImage(const QString& name, Qt::GlobalColor colour) {
        QImage image(300, 400, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "JPEG"));
        return path;
    }
    std::unique_ptr<ScannerScreen> makeScreen() {
        ScannerScreenDeps deps;
        deps.cameras = backend;
        deps.picker = picker;
        deps.cropper = cropper;
        // Recognition is replaced by a record of the pages handed over, so a test can check what
        // Generate would send without any server.
        deps.startRecognition = [this](QList<CapturedImage> pages) { started = pages; };
        auto screen = std::make_unique<ScannerScreen>(deps);
        screen->resize(390, 760);
        // The screen has to be shown, because isVisible() is false for the children of a hidden
        // window.
        screen->show();
        return screen;
    }

    QTemporaryDir dir;
    QString still;
    std::shared_ptr<test::FixtureCameraBackend> backend =
        std::make_shared<test::FixtureCameraBackend>();
    std::shared_ptr<test::FixturePicker> picker = std::make_shared<test::FixturePicker>();
    std::shared_ptr<CountingCropper> cropper = std::make_shared<CountingCropper>();
    QList<CapturedImage> started;
};

TEST_F(ScannerScreenTest, WithoutACameraItSaysSoAndOffersRetry) {
    backend->cameras.clear();
    auto screen = makeScreen();
    // The test never starts the camera itself; the screen does so on its own, and the failure
    // arrives through the scanner's state.
    ASSERT_TRUE(test::waitUntil([&] { return screen->scanner().state().error.has_value(); }));
    auto* message = screen->findChild<QLabel*>("cameraMessage");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), "No cameras available on this device.");
    EXPECT_TRUE(screen->findChild<QPushButton*>("retry")->isVisible());
    saveScannerShot(screen.get(), "scanner-no-camera");

    // The backend is shared with the screen, so adding a camera here is enough for the retry to
    // find one.
    backend->cameras = {CameraDescription{"rear", "Rear", LensDirection::back}};
    screen->findChild<QPushButton*>("retry")->click();
    ASSERT_TRUE(test::waitUntil([&] { return screen->scanner().state().isInitialized; }));
}

TEST_F(ScannerScreenTest, TwoQuickCapturesTakeOnePicture) {
    auto screen = makeScreen();
    ASSERT_TRUE(test::waitUntil([&] { return screen->scanner().state().isInitialized; }));
    saveScannerShot(screen.get(), "scanner-camera");
    // Both calls come before the event loop runs again, so the second one meets a capture that is
    // still in progress.
    screen->_onCapture();
    screen->_onCapture();
    ASSERT_TRUE(test::waitUntil([&] { return screen->pages().size() == 1; }, kPreprocessingWaitMs));
    // A second page would arrive late, so the loop runs a little longer before the count is
    // checked again.
    test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(screen->pages().size(), 1);
    EXPECT_EQ(backend->opened[0]->pictures, 1);
    EXPECT_EQ(screen->controls()->look().generateLabel, "Generate (1)");
    QImage page;
    ASSERT_TRUE(page.loadFromData(screen->pages()[0].bytes, "JPEG"));
    // The still is 400 pixels high, so 3200 proves that the stored page is the scaled result and
    // not the camera's file.
    EXPECT_EQ(page.height(), 3200);  // preprocessed
}

TEST_F(ScannerScreenTest, AGalleryBatchIsCroppedInTurnAndAppendedAtOnce) {
    picker->paths = {writeImage("1.jpg", Qt::white), writeImage("2.jpg", Qt::gray),
                     writeImage("3.jpg", Qt::lightGray)};
    auto screen = makeScreen();
    screen->_onGallery();
    // Collects each new page count seen while polling. The expected {0, 3} means that no poll saw
    // one or two pages, so the batch is added in a single step after its last picture.
    QList<int> seen;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            if (seen.isEmpty() || seen.last() != int(screen->pages().size()))
                seen.append(int(screen->pages().size()));
            return screen->pages().size() == 3;
        },
        kPreprocessingWaitMs));
    EXPECT_EQ(cropper->crops, 3);
    EXPECT_EQ(seen, (QList<int>{0, 3}));
    EXPECT_FALSE(screen->isProcessing());
    saveScannerShot(screen.get(), "scanner-three-pages");

    // Generating must use the list as it is after the removal, so two pages are handed over, not
    // three.
    screen->removePage(0);
    EXPECT_EQ(screen->pages().size(), 2);
    screen->_onGenerate();
    EXPECT_EQ(started.size(), 2);
}

// Keeps the cropper open until the test lets it go (then cancels it).
class HeldCropper : public ImageCropper {
public:
    bool release = false;
    // Looks at the flag every 5 ms and then returns an empty result, which stands for a cancelled
    // crop. As long as the flag is false the batch cannot go on, so the overlay can be examined
    // without a race.
    Task<std::optional<QString>> crop(QString, QString) override {
        while (!release) co_await delay(5);
        co_return std::nullopt;
    }
};

TEST_F(ScannerScreenTest, ABusyOverlayWithASpinnerCoversTheScreenWhileAPageIsPrepared) {
    auto held = std::make_shared<HeldCropper>();
    // makeScreen() always uses the counting cropper, so this screen is put together by hand with
    // the held one.
    ScannerScreenDeps deps;
    deps.cameras = backend;
    deps.picker = picker;
    deps.cropper = held;
    ScannerScreen screen(deps);
    screen.resize(390, 760);
    screen.show();
    picker->paths = {writeImage("1.jpg", Qt::white)};
    screen._onGallery();
    // Waits for the processing state, since the picker has to answer before the overlay can
    // appear.
    ASSERT_TRUE(test::waitUntil([&] { return screen.isProcessing(); }));

    auto* overlay = screen.findChild<QWidget*>(QStringLiteral("processingOverlay"));
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    // Everything below the top bar: the way back stays open.
    auto* back = screen.findChild<QWidget*>(QStringLiteral("back"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(overlay->geometry().width(), screen.width());
    EXPECT_EQ(overlay->geometry().bottom(), screen.rect().bottom());
    EXPECT_FALSE(overlay->geometry().intersects(back->geometry()));
    Spinner* spinner = screen.processingSpinner();
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(overlay->isAncestorOf(spinner));
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_TRUE(spinner->isSpinning());
    // A spinner may say that it spins and still stand still; a changed angle shows that its
    // animation really advances.
    const double angle = spinner->angle();
    EXPECT_TRUE(test::waitUntil([&] { return spinner->angle() != angle; }));
    bool said = false;
    for (QLabel* l : overlay->findChildren<QLabel*>()) said |= l->text() == QStringLiteral("Processing image…");
    EXPECT_TRUE(said);
    saveScannerShot(&screen, "scanner-processing-overlay");

    // Cancelling ends the batch, and both the overlay and the spinner's animation must stop with
    // it.
    held->release = true;
    ASSERT_TRUE(test::waitUntil([&] { return !screen.isProcessing(); }, kPreprocessingWaitMs));
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(spinner->isSpinning());
}

// Opens a page through the application's router, checks that the picture fits inside the viewer,
// then goes back and checks that the viewer is destroyed while the scanner keeps its pages.
TEST_F(ScannerScreenTest, ATappedThumbnailOpensThePageWholeAndBackClosesIt) {
    picker->paths = {writeImage("1.jpg", Qt::white), writeImage("2.jpg", Qt::gray)};
    auto screen = makeScreen();
    screen->_onGallery();
    ASSERT_TRUE(test::waitUntil([&] { return screen->pages().size() == 2; }, kPreprocessingWaitMs));
    auto& router = AppRouter::instance();
    // A base route for the page to return to.
    Task<QVariant> base = router.pushPage(new QWidget);
    Q_UNUSED(base);
    // The router is one shared instance that may hold routes from other tests, so depth is
    // compared with this starting value and not with a fixed number.
    const int depth = router.depth();
    router.navigatorWidget()->resize(390, 760);
    router.navigatorWidget()->show();
    // Thumbnails are named from 1, so "page 2" is the page at index 1.
    QWidget* second = screen->findChild<QWidget*>("page 2");
    ASSERT_TRUE(second);
    second->findChild<QPushButton*>("openPage")->click();
    ASSERT_EQ(router.depth(), depth + 1);
    EXPECT_EQ(router.currentRoute(), "Page 2");
    // A guarded pointer turns null when the page is deleted, which makes the last check possible
    // without touching freed memory.
    QPointer<FullScreenImagePage> page =
        router.navigatorWidget()->findChild<FullScreenImagePage*>("FullScreenImagePage");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->findChild<QLabel*>("title")->text(), "Page 2");
    // Gives the layout time to size the viewer, because the picture's rectangle depends on that
    // size.
    test::waitUntil([] { return false; }, 50);
    const QRectF shown = page->image()->zoom().imageRect();
    EXPECT_FALSE(shown.isEmpty());
    // The rectangle is shrunk by one pixel on each side, so rounding at the edges does not fail
    // the test.
    EXPECT_TRUE(QRectF(page->image()->rect()).contains(shown.adjusted(1, 1, -1, -1)));
    saveScannerShot(page, "scanner-page-full-screen");
    EXPECT_EQ(screen->pages().size(), 2);  // opening removes nothing

    page->findChild<QPushButton*>("back")->click();
    EXPECT_EQ(router.depth(), depth);
    // Deferred deletions wait for the event loop, so they are sent by hand to make the page go
    // now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
}

// The busy flag changes at once, while busyness moves between 0 and 1 over time. Code that needs
// the logical state should read the flag, and painting the blend.
TEST(CaptureControlsTest, TheShutterBlendsToItsBusyLookAndBack) {
    CaptureControls controls({}, {}, {});
    controls.resize(390, 130);
    controls.show();
    ShutterButton* shutter = controls.shutter();
    EXPECT_FALSE(shutter->busy());
    EXPECT_DOUBLE_EQ(shutter->busyness(), 0.0);
    controls.setState(true, 3);
    EXPECT_TRUE(shutter->busy());
    EXPECT_LT(shutter->busyness(), 1.0);  // not at once
    // The exact comparison works because the blend ends on its final value; 2000 ms is just the
    // upper limit for waiting.
    ASSERT_TRUE(test::waitUntil([&] { return shutter->busyness() == 1.0; }, 2000));
    saveScannerShot(&controls, "scanner-shutter-busy");
    controls.setState(false, 0);
    ASSERT_TRUE(test::waitUntil([&] { return shutter->busyness() == 0.0; }, 2000));
}

TEST_F(ScannerScreenTest, LeavingMidBatchAppendsNothing) {
    picker->paths = {writeImage("1.jpg", Qt::white), writeImage("2.jpg", Qt::gray),
                     writeImage("3.jpg", Qt::lightGray)};
    auto screen = makeScreen();
    screen->_onGallery();
    // The counter rises before the crop's 10 ms wait, so the screen is destroyed with the first of
    // three pictures still in work.
    ASSERT_TRUE(test::waitUntil([&] { return cropper->crops == 1; }));
    screen.reset();
    // Long enough for further 10 ms crops to start if the batch went on without its screen. The
    // fixture holds the cropper too, so the counter can still be read.
    test::waitUntil([] { return false; }, 300);
    EXPECT_LT(cropper->crops, 3);
}

// One unreadable picture drops the whole batch: the good first page is not added either, and the
// processing state ends as it does after success.
TEST_F(ScannerScreenTest, AnUndecodableImageShowsARedSnackBarAndAddsNoPage) {
    const QString heic = dir.filePath("page.heic");
    {
        QFile f(heic);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The literal is split because \x18 directly followed by f would be read as one longer hex
        // escape. The length 12, four bytes plus eight letters, is passed because the text starts
        // with zero bytes and would otherwise count as empty.
        f.write(QByteArray("\0\0\0\x18"
                           "ftypheic",
                           12) +
                QByteArray(200, '\x01'));
    }
    picker->paths = {writeImage("1.jpg", Qt::white), heic};
    auto screen = makeScreen();
    screen->_onGallery();
    ASSERT_TRUE(test::waitUntil([&] { return SnackBar::current(screen->window()) != nullptr; },
                                kPreprocessingWaitMs));
    SnackBar* snack = SnackBar::current(screen->window());
    EXPECT_EQ(snack->kind(), SnackKind::failure);
    EXPECT_TRUE(snack->text().endsWith("Cannot decode image")) << snack->text().toStdString();
    EXPECT_TRUE(screen->pages().isEmpty());
    EXPECT_FALSE(screen->isProcessing());
}

TEST(CropDialogTest, PresetsGiveTheLargestCentredRectangle) {
    QImage image(400, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    CropDialog dialog(image);
    // Before a preset is chosen, the crop covers the whole picture.
    EXPECT_EQ(dialog.cropRect(), QRect(0, 0, 400, 600));
    // In a 400 by 600 picture the width limits a square: 400 by 400, with (600 - 400) / 2 = 100
    // above it.
    dialog.applyPreset(1, 1);
    EXPECT_EQ(dialog.cropRect(), QRect(0, 100, 400, 400));
    // Full height would need a width of 1066, so the width limits again: 400 * 9 / 16 = 225.
    dialog.applyPreset(16, 9);
    EXPECT_EQ(dialog.cropRect().width(), 400);
    EXPECT_EQ(dialog.cropRect().height(), 225);
    // A ratio of 0 to 0 means no fixed ratio and selects the whole picture again.
    dialog.applyPreset(0, 0);
    EXPECT_EQ(dialog.cropRect(), QRect(0, 0, 400, 600));
    dialog.setCropRect(QRect(10, 20, 100, 50));
    EXPECT_EQ(dialog.croppedImage().size(), QSize(100, 50));
    EXPECT_EQ(CropDialog::presets().size(), 5);
    dialog.resize(480, 640);
    dialog.show();
    saveScannerShot(&dialog, "crop-dialog");
}

// Scanning again cannot help while no server is set up.
TEST(ProcessingScreenWithoutServerTest, TheFailureOffersNoRetry) {
    // The co_return after each throw is never reached, but it makes the function a coroutine. The
    // exception is then kept in the task and appears when it is awaited, as with a real backend,
    // instead of leaving the call itself.
    struct NoServer final : OmrBackend {
        Task<OmrResult> processMultiple(QList<QByteArray>, PageCallback, OmrProvider,
                                        JobCallback) override {
            throw ServerNotSetUpError();
            co_return OmrResult{};
        }
        Task<OmrResult> appendPage(QString, QString, QByteArray, PercentCallback, OmrProvider,
                                   QString) override {
            throw ServerNotSetUpError();
            co_return OmrResult{};
        }
    };
    OmrNotifier::instance().setRepository(std::make_shared<NoServer>());
    // The call finishes normally although the backend throws; the failure ends up in the
    // notifier's state.
    test::run(OmrNotifier::instance().processMultiple({CapturedImage{"p", "/p.jpg"}}));
    EXPECT_TRUE(OmrNotifier::instance().state().serverNotSetUp);
    // The failure is already in the state before the screen is built, so the screen must find it
    // there by itself.
    AppRouter::instance().pushNamedAndRemoveAll(QStringLiteral("/processing"));
    ProcessingScreen screen;
    screen.show();
    ASSERT_TRUE(test::waitUntil([&] { return screen.errorDialog() != nullptr; }));
    auto* message = screen.errorDialog()->findChild<QLabel*>("message");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), serverNotSetUpMessage());
    EXPECT_FALSE(screen.errorDialog()->findChild<QPushButton*>("tryAgain"));
    auto* ok = screen.errorDialog()->findChild<QPushButton*>("closeScanFailed");
    ASSERT_TRUE(ok);
    ok->click();
    EXPECT_EQ(AppRouter::instance().currentRoute(), QStringLiteral("/library"));
    // The notifier is shared by the whole process, so the fake backend and the failed state are
    // removed for later tests.
    OmrNotifier::instance().setRepository(nullptr);
    OmrNotifier::instance().reset();
}

}  // namespace
}  // namespace md
