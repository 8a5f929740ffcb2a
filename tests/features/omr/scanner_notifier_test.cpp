// The scanner's camera over scripted cameras.
#include "features/omr/providers/scanner_notifier.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "features/omr/fixture_camera.h"
#include "support/test_support.h"

namespace md {
namespace {

// The id doubles as the second text field, since the tests tell cameras apart by id.
CameraDescription cam(const char* id, LensDirection lens) {
    return CameraDescription{QString::fromLatin1(id), QString::fromLatin1(id), lens};
}

// The notifier shares the backend and the picker with the fixture, so a test scripts the next call
// by changing their fields. It is declared last and therefore destroyed first, while the fakes and
// the temporary folder still exist.
class ScannerNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        still = dir.filePath("still.jpg");
        // A real JPEG on disk is needed because capturing reads the file back and the test
        // compares its bytes.
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkGray);
        ASSERT_TRUE(image.save(still, "JPEG"));
        backend->stillPath = still;
        backend->cameras = {cam("back", LensDirection::back)};
        notifier = std::make_unique<ScannerNotifier>(backend, picker);
    }

    QTemporaryDir dir;
    QString still;
    std::shared_ptr<test::FixtureCameraBackend> backend =
        std::make_shared<test::FixtureCameraBackend>();
    std::shared_ptr<test::FixturePicker> picker = std::make_shared<test::FixturePicker>();
    std::unique_ptr<ScannerNotifier> notifier;
};

// The same notifier is initialised again for each row, so this also covers opening a camera while
// an earlier one is held.
TEST_F(ScannerNotifierTest, OpensTheFirstBackCameraElseTheFirstListed) {
    struct Case {
        QList<CameraDescription> cameras;
        QString opened;
    };
    // The third row has no back camera, so list order decides and the external one wins over the
    // front one.
    const Case cases[] = {
        {{cam("user", LensDirection::front)}, "user"},
        {{cam("user", LensDirection::front), cam("rear", LensDirection::back)}, "rear"},
        {{cam("usb", LensDirection::external), cam("user", LensDirection::front)}, "usb"},
    };
    for (const Case& c : cases) {
        backend->cameras = c.cameras;
        // Cleared for each row, so that exactly one opening is counted and index 0 is the new
        // controller.
        backend->opened.clear();
        test::run(notifier->initialize());
        ASSERT_EQ(backend->opened.size(), 1u);
        EXPECT_EQ(backend->opened[0]->camera.id, c.opened);
        EXPECT_TRUE(notifier->state().isInitialized);
        EXPECT_EQ(notifier->state().controller, backend->opened[0]);
        EXPECT_FALSE(notifier->state().error);
    }
}

TEST_F(ScannerNotifierTest, FailuresBecomeTheErrorTextWithoutAController) {
    backend->cameras.clear();
    test::run(notifier->initialize());
    EXPECT_EQ(notifier->state().error, QString("No cameras available on this device."));
    EXPECT_FALSE(notifier->state().controller);

    backend->cameras = {cam("back", LensDirection::back)};
    backend->failInit = true;
    test::run(notifier->initialize());
    EXPECT_EQ(notifier->state().error, QString("Camera error: device busy"));
    EXPECT_FALSE(notifier->state().controller);
    // A controller whose start fails is still released once, although the state never shows it.
    EXPECT_EQ(backend->opened.back()->disposals, 1);

    // The start failure is still switched on, but listing comes first, so its message is the one
    // reported.
    backend->listingFailure = QString("no video subsystem");
    test::run(notifier->initialize());
    EXPECT_EQ(notifier->state().error, QString("Camera error: no video subsystem"));
}

TEST_F(ScannerNotifierTest, CaptureTakesOnePictureAtATime) {
    EXPECT_EQ(test::run(notifier->capture()), std::nullopt);  // not open yet
    test::run(notifier->initialize());
    const ScannerState ready = notifier->state();

    // The call runs up to its first wait at once, so the capturing flag is already set before
    // anything awaits the task. That flag is what turns the second call away with an empty result.
    auto first = notifier->capture();
    EXPECT_TRUE(notifier->state().isCapturing);
    EXPECT_EQ(test::run(notifier->capture()), std::nullopt);  // the second one
    const std::optional<CapturedImage> image = test::run(std::move(first));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->path, still);
    EXPECT_EQ(image->bytes, test::readFile(still));
    EXPECT_EQ(backend->opened[0]->pictures, 1);
    // Equality with the earlier state shows that the capturing flag is cleared and the controller
    // kept.
    EXPECT_EQ(notifier->state(), ready);

    backend->opened[0]->failCapture = true;
    EXPECT_EQ(test::run(notifier->capture()), std::nullopt);
    EXPECT_EQ(notifier->state(), ready);  // still open, no error
}

// The notifier is destroyed while its initialize() is suspended. The resumed call must then
// release the camera it opened and send no change signal.
TEST_F(ScannerNotifierTest, LeavingWhileTheCameraOpensReleasesIt) {
    // The delay leaves a window in which the controller exists but is not ready.
    backend->initDelayMs = 50;
    int changes = 0;
    QObject::connect(notifier.get(), &NotifierBase::changed, [&] { ++changes; });
    auto opening = notifier->initialize();
    ASSERT_TRUE(test::waitUntil([&] { return !backend->opened.empty(); }));
    // This copy of the shared pointer keeps the controller readable after the notifier is gone.
    const auto controller = backend->opened[0];
    // Changes sent while the opening began do not count; just those from here on matter.
    changes = 0;
    notifier.reset();
    test::run(std::move(opening));
    EXPECT_EQ(controller->disposals, 1);
    EXPECT_EQ(changes, 0);
}

TEST_F(ScannerNotifierTest, DisposingReleasesTheCameraAndResetsAfterTheCurrentStep) {
    test::run(notifier->initialize());
    const auto controller = backend->opened[0];
    // The camera is released inside this call, but the state is reset later from the event loop.
    // Code that reads the state right afterwards still finds the old controller.
    notifier->disposeCamera();
    EXPECT_EQ(controller->disposals, 1);
    EXPECT_TRUE(notifier->state().controller);  // not yet
    ASSERT_TRUE(test::waitUntil([&] { return !notifier->state().controller; }));
    EXPECT_EQ(notifier->state(), ScannerState{});
}

TEST_F(ScannerNotifierTest, GalleryImagesComeInThePickersOrder) {
    // An empty selection gives an empty list, not an error.
    EXPECT_TRUE(test::run(notifier->pickMultipleFromGallery()).isEmpty());
    QStringList paths;
    // The names are out of alphabetical order, so sorting would show up. The contents are plain
    // text, which means that picking reads the bytes without decoding them. Each file closes at
    // the end of its turn, so its data is written before the picker's paths are read.
    for (const char* name : {"c.jpg", "a.jpg", "b.jpg"}) {
        paths << dir.filePath(name);
        QFile f(paths.back());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("image ") + name);
    }
    picker->paths = paths;
    const ScannerState before = notifier->state();
    const QList<CapturedImage> images = test::run(notifier->pickMultipleFromGallery());
    ASSERT_EQ(images.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(images[i].path, paths[i]);
        EXPECT_EQ(images[i].bytes, test::readFile(paths[i]));
    }
    EXPECT_EQ(notifier->state(), before);
}

TEST(CapturedImageTest, EqualOnlyWithTheSameBytesAndPath) {
    EXPECT_EQ((CapturedImage{"ab", "/p"}), (CapturedImage{"ab", "/p"}));
    EXPECT_NE((CapturedImage{"ab", "/p"}), (CapturedImage{"ac", "/p"}));
    EXPECT_NE((CapturedImage{"ab", "/p"}), (CapturedImage{"ab", "/q"}));
}

// The other fields keep their value when left out, but an error lasts only until the next copy. A
// caller that wants to keep it must pass it again.
TEST(ScannerStateTest, ACopyDropsTheErrorUnlessGiven) {
    const ScannerState failed = ScannerState{}.copyWith({}, {}, {}, QString("Camera error: x"));
    EXPECT_EQ(failed.error, QString("Camera error: x"));
    const ScannerState copied = failed.copyWith({}, {}, true);
    EXPECT_FALSE(copied.error);
    EXPECT_TRUE(copied.isCapturing);
}

}  // namespace
}  // namespace md
