// Adding a page from the viewer, with the dialogs and pickers as recorders.
#include "features/omr/screens/add_page_flow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "features/omr/data/qt_camera_backend.h"
#include "features/omr/providers/omr_notifier.h"
#include "hive/hive_service.h"
#include "shared/utils/page_image_preprocess.h"
#include "shared/widgets/snack_bar.h"
#include "support/test_support.h"

namespace md {
namespace {

// Runs processNewPage, and the sheet that starts it, with scripted steps that note what happened
// in a list of events instead of opening windows. The fixture puts a recording backend and a ready
// score into the shared OmrNotifier, and steps() names that notifier as the holder. A picked path
// goes through the cropper and the real preprocessImage to the backend's appendPage, and the
// result lands in the notifier. Notifier and HiveService are shared by the whole process, so SetUp
// fills them before a run and TearDown empties them. Later tests use the steps of
// defaultAddPageSteps, with a timer closing the file dialog.
class RecordingBackend : public OmrBackend {
public:
    QList<QByteArray> appended;
    // Runs while the page is being recognised; set to make the job fail.
    std::function<void()> whileAppending;
    std::optional<QString> failWith;
    Task<OmrResult> processMultiple(QList<QByteArray>, PageCallback, OmrProvider,
                                    JobCallback) override {
        co_return OmrResult{};
    }
    Task<OmrResult> appendPage(QString xml, QString originId, QByteArray page, PercentCallback,
                               OmrProvider e, QString scoreId) override {
        // The hook runs ahead of the failure check, so a test can take the view away first and
        // have the failure arrive afterwards. A failed call leaves nothing in the list of appended
        // pages.
        if (whileAppending) whileAppending();
        if (failWith) throw AppError(*failWith);
        appended.append(page);
        // The suffix makes a successful append visible in the holder: <score/> becomes
        // <score/><more/>. Engine and ids go back as they came.
        co_return OmrResult{xml + "<more/>", e, 1, originId, scoreId};
    }
};

class ScriptedCropper : public ImageCropper {
public:
    bool cancel = false;
    QStringList sources;
    Task<std::optional<QString>> crop(QString source, QString folder) override {
        // Noted before the cancel check, so an empty list proves that the cropper was not even
        // asked.
        sources << source;
        if (cancel) co_return std::nullopt;
        QImage whole(source);
        const QString out = folder + "/cropped.jpg";
        // Cuts a square from the top left corner with half the width as its side: 400 x 600 gives
        // 200 x 200. Its shape differs from the picture's 2:3, so the page sent shows which of the
        // two was used.
        whole.copy(0, 0, whole.width() / 2, whole.width() / 2).save(out, "JPEG");
        co_return out;
    }
};

// Widgets closed with deleteLater go now, as the event loop would do next.
void flushDeletes() {
    // The null receiver covers all objects of this thread. Processing events without a running
    // event loop leaves deferred deletes in the queue, so closed widgets would still be found by
    // findChild.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class AddPageFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::run(HiveService::instance().init(dir.path()));
        OmrNotifier::instance().setRepository(backend);
        // A score that can be extended. The failure test swaps in one with a catalogue id and no
        // origin id, and then none at all, and expects both to be refused.
        OmrNotifier::instance().setResult(
            OmrResult{"<score/>", OmrProvider::cache, 0, QString("hash-1"), QString("scan-1")});
        picture = dir.filePath("page.png");
        // The 2:3 shape is what later tests recognise the uncropped picture by.
        QImage image(400, 600, QImage::Format_RGB32);
        image.fill(Qt::white);
        ASSERT_TRUE(image.save(picture));
    }
    void TearDown() override {
        // The notifier outlives the fixture, so the next test would otherwise start with this
        // test's backend and score.
        OmrNotifier::instance().setRepository(nullptr);
        OmrNotifier::instance().reset();
        HiveService::instance().close();
    }

    // Each call makes a new bundle, but the lambdas read the fixture's fields when they run. A
    // test may therefore change picked or mounted after taking the steps, and the bundle must not
    // outlive the fixture.
    AddPageSteps steps() {
        AddPageSteps s;
        // A coroutine lambda keeps its captures in the closure, not in the coroutine's frame, so
        // the bundle has to stay alive until a started task has finished.
        s.pickImage = [this](PageSource, QString) -> Task<std::optional<QString>> {
            events << "picked";
            co_return std::optional<QString>(picked);
        };
        s.cropper = cropper;
        s.preprocess = [this](QByteArray bytes) -> Task<QByteArray> {
            // Only the start is recorded; the work below is the real one, so the sizes and the
            // decoding error seen by the tests are genuine.
            events << "preprocess";
            auto preparing = preprocessImage(std::move(bytes));
            co_return co_await std::move(preparing);
        };
        s.mounted = [this] { return mounted; };
        s.showPreparing = [this] { events << "dialog shown"; };
        s.closePreparing = [this] { events << "dialog closed"; };
        s.showError = [this](QString m) { events << "error: " + m; };
        s.showWindowFailure = [this](QString m) { events << "snack: " + m; };
        s.holder = &OmrNotifier::instance();
        return s;
    }

    QTemporaryDir dir;
    QString picture;
    // Empty unless a test sets it, and empty plays a user who cancels the picker.
    std::optional<QString> picked;
    // False plays a view that was left while the picker was open.
    bool mounted = true;
    QStringList events;
    std::shared_ptr<RecordingBackend> backend = std::make_shared<RecordingBackend>();
    std::shared_ptr<ScriptedCropper> cropper = std::make_shared<ScriptedCropper>();
};

TEST_F(AddPageFlowTest, ACroppedPageIsPreprocessedAndAppended) {
    picked = picture;
    test::run(processNewPage(PageSource::gallery, steps()));
    ASSERT_EQ(backend->appended.size(), 1);
    QImage sent;
    ASSERT_TRUE(sent.loadFromData(backend->appended[0], "JPEG"));
    EXPECT_EQ(sent.size(), QSize(3200, 3200));  // the 200 x 200 crop, scaled up
    // Comparing the whole list fixes the order, with the dialog up before the preprocessing and
    // gone after it, and also proves that no error or snack bar followed. The crop leaves no entry
    // here.
    EXPECT_EQ(events, (QStringList{"picked", "dialog shown", "preprocess", "dialog closed"}));
    EXPECT_EQ(OmrNotifier::instance().state().result->musicXml, "<score/><more/>");
}

TEST_F(AddPageFlowTest, ACancelledCropAppendsTheWholePicture) {
    picked = picture;
    // Cancelling the crop does not cancel the page: the flow goes on with the file as picked.
    cropper->cancel = true;
    test::run(processNewPage(PageSource::camera, steps()));
    ASSERT_EQ(backend->appended.size(), 1);
    QImage sent;
    ASSERT_TRUE(sent.loadFromData(backend->appended[0], "JPEG"));
    // The fake crop would give a ratio of 1. The whole 400 x 600 picture gives 2:3, which at a
    // height of 3200 is a width of about 2133.
    EXPECT_NEAR(double(sent.width()) / sent.height(), 2.0 / 3, 0.01);
    EXPECT_EQ(sent.height(), 3200);
}

TEST_F(AddPageFlowTest, FailuresShowTheirTextAfterThePreparingDialogCloses) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString error;
    };
    const QString notAnImage = dir.filePath("notes.txt");
    {
        // The braces end the life of f before the flow reads the file; its destructor writes out
        // the text and closes it.
        QFile f(notAnImage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    const Case cases[] = {
        {"catalogue score",
         [] {
             OmrNotifier::instance().setResult(OmrResult{
                 "<score/>", OmrProvider::cache, 0, std::nullopt, QString("catalog:fur-elise")});
         },
         "Exception: Cannot append page: missing score ID."},
        {"no score", [] { OmrNotifier::instance().reset(); },
         "Exception: No active score to append page to."},
    };
    for (const Case& c : cases) {
        events.clear();
        picked = picture;
        // The holder keeps what the case before left in it, so each arrange sets the complete
        // state its case needs.
        c.arrange();
        test::run(processNewPage(PageSource::gallery, steps()));
        EXPECT_EQ(events.last(), "error: " + c.error) << c.name;
        EXPECT_TRUE(backend->appended.isEmpty()) << c.name;
    }

    events.clear();
    // The last case left the holder without a score. Without a new one the flow would fail for
    // that reason and the picture would not be what is tested.
    OmrNotifier::instance().setResult(
        OmrResult{"<score/>", OmrProvider::cache, 0, QString("h"), QString("s")});
    picked = notAnImage;
    // With the crop cancelled, the text file itself reaches the preprocessing. The fake crop would
    // hand on the path of its own output instead.
    cropper->cancel = true;
    test::run(processNewPage(PageSource::gallery, steps()));
    // Guards the index below, which would be negative for a list of one entry.
    ASSERT_GE(events.size(), 2);
    EXPECT_EQ(events[events.size() - 2], "dialog closed");
    EXPECT_TRUE(events.last().startsWith("error: ")) << events.join('|').toStdString();
    EXPECT_TRUE(events.last().endsWith("Cannot decode image")) << events.last().toStdString();
    EXPECT_TRUE(backend->appended.isEmpty());
}

TEST_F(AddPageFlowTest, CancellingThePickerOrLeavingStopsQuietly) {
    // Nothing has been picked yet, so this first run is the cancelled picker. It must end without
    // a dialog or an error text.
    test::run(processNewPage(PageSource::gallery, steps()));
    EXPECT_EQ(events, QStringList{"picked"});
    picked = picture;
    // Now a file comes back, but to a view that is gone, so the flow has to stop before it crops.
    mounted = false;
    events.clear();
    test::run(processNewPage(PageSource::gallery, steps()));
    EXPECT_EQ(events, QStringList{"picked"});
    // Covers both runs, as the list is not cleared between them.
    EXPECT_TRUE(cropper->sources.isEmpty());
    EXPECT_TRUE(backend->appended.isEmpty());
}

TEST_F(AddPageFlowTest, EachRowOfTheSheetStartsTheFlowFromItsSource) {
    QWidget window;
    window.resize(600, 800);
    window.show();
    struct Row {
        const char* button;
        PageSource source;
    };
    for (const Row& row :
         {Row{"Take Photo", PageSource::camera}, Row{"Choose from Gallery", PageSource::gallery}}) {
        // New for each row, so the answer of the first button cannot pass for that of the second.
        std::optional<PageSource> asked;
        AddPageSteps s = steps();
        // Returning nothing ends the flow right after the picker. The coroutine writes through a
        // reference to asked, which is why the wait below must see it done before this pass of the
        // loop ends.
        s.pickImage = [&asked](PageSource source, QString) -> Task<std::optional<QString>> {
            asked = source;
            co_return std::nullopt;
        };
        openAddPageSheet(&window, s);
        auto* sheet = window.findChild<QWidget*>("addPageSheet");
        ASSERT_TRUE(sheet) << row.button;
        sheet->findChild<QPushButton*>(row.button)->click();
        ASSERT_TRUE(test::waitUntil([&] { return asked.has_value(); })) << row.button;
        EXPECT_EQ(*asked, row.source) << row.button;
        // Until the closed sheet is really deleted, findChild would still return it, here and in
        // the next pass.
        flushDeletes();
        EXPECT_FALSE(window.findChild<QWidget*>("addPageSheet")) << "the sheet closes";
    }
}

TEST_F(AddPageFlowTest, DismissingTheSheetChangesNothing) {
    QWidget window;
    window.resize(600, 800);
    window.show();
    const OmrState before = OmrNotifier::instance().state();
    AddPageSteps s = steps();
    openAddPageSheet(&window, s);
    // A QPointer turns null when its widget is destroyed, so the check after flushDeletes does not
    // touch freed memory.
    QPointer<QWidget> sheet = window.findChild<QWidget*>("addPageSheet");
    ASSERT_TRUE(sheet);
    // A tap on the barrier above the sheet.
    QWidget* barrier = sheet->parentWidget()->parentWidget();
    // Only the press is sent, with no release after it, so the press alone has to dismiss the
    // sheet.
    QTest::mousePress(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    test::waitUntil([] { return false; }, 100);  // room for a wrongly started flow
    flushDeletes();
    EXPECT_TRUE(sheet.isNull());
    EXPECT_TRUE(events.isEmpty()) << events.join('|').toStdString();
    EXPECT_TRUE(backend->appended.isEmpty());
    EXPECT_EQ(OmrNotifier::instance().state(), before);
}

// The gallery row's real picker is the file dialog over the pictures folder.
TEST_F(AddPageFlowTest, TheGalleryOpensTheFileDialog) {
    QWidget view;
    view.show();
    QString title;
    QTimer closer;
    // The file dialog is modal and holds the test inside pickImage, so a timer has to close it
    // from within the dialog's own event loop. Ticks that come before the dialog is up find no
    // active file dialog and do nothing.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            title = d->windowTitle();
            d->reject();
        }
    });
    closer.start(20);
    const std::optional<QString> picked =
        test::run(defaultAddPageSteps(&view).pickImage(PageSource::gallery, dir.path()));
    // The title stays empty until the timer has met a file dialog, so this also proves that one
    // opened.
    EXPECT_EQ(title, QStringLiteral("Choose from Gallery"));
    EXPECT_FALSE(picked);
}

// Both page pickers of a home without a pictures folder open on the home
// folder with an empty name: a missing folder would be offered as a file name.
TEST(PagePickers, WithoutAPicturesFolderOpenOnTheHomeFolderWithNoNameFilledIn) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray realHome = qgetenv("HOME");
    const QByteArray realConfig = qgetenv("XDG_CONFIG_HOME");
    // On Unix Qt takes the home folder from HOME and looks for the user's folder settings under
    // XDG_CONFIG_HOME. Both are moved before a picker runs, or the real user's pictures folder
    // could be found.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    QWidget view;
    view.show();
    const std::vector<std::pair<const char*, std::function<void()>>> pickers = {
        {"the scanner's gallery", [] { test::run(FileDialogImagePicker().pickImages()); }},
        {"the add-page gallery",
         [&] {
             test::run(defaultAddPageSteps(&view).pickImage(PageSource::gallery, home.path()));
         }},
    };
    for (const auto& [name, pick] : pickers) {
        // The starting text is not the expected empty name, so neither a missing dialog nor a
        // dialog without a name field can pass as one with nothing filled in.
        QString folder, typed = QStringLiteral("(no dialog)");
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                folder = d->directory().absolutePath();
                // This is the object name of the name field in Qt's own widget dialog, so the
                // check depends on that dialog being shown rather than the platform's.
                auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                typed = edit ? edit->text() : QStringLiteral("(no name field)");
                d->reject();
            }
        });
        closer.start(20);
        pick();
        EXPECT_EQ(folder, QDir(home.path()).absolutePath()) << name;
        EXPECT_EQ(typed, QString()) << name;
    }
    qputenv("HOME", realHome);
    qputenv("XDG_CONFIG_HOME", realConfig);
}

// The holder's loading state takes the view away while the page is
// recognised; a failure then reaches the window as a red snack bar.
TEST_F(AddPageFlowTest, AFailureAfterTheViewLeftShowsARedSnackBar) {
    QWidget window;
    window.resize(600, 800);
    auto* view = new QWidget(&window);
    window.show();
    picked = picture;
    // Hides the view in the middle of the append, while the window around it stays for the snack
    // bar to appear on.
    backend->whileAppending = [view] { view->hide(); };
    backend->failWith = QStringLiteral("OMR failed: engine down");
    // The real steps keep their own dialog and error handling, bound to the view. Only picking,
    // cropping and preprocessing are replaced below.
    AddPageSteps s = defaultAddPageSteps(view);
    const AddPageSteps fakes = steps();
    s.pickImage = fakes.pickImage;
    s.cropper = fakes.cropper;
    s.preprocess = fakes.preprocess;
    test::run(processNewPage(PageSource::gallery, s));
    // Removes a preparing dialog that is closed but not yet deleted, which the search for dialogs
    // further down would otherwise count.
    flushDeletes();
    SnackBar* snack = SnackBar::current(&window);
    ASSERT_TRUE(snack);
    EXPECT_EQ(snack->kind(), SnackKind::failure);
    EXPECT_TRUE(snack->text().contains("OMR failed: engine down")) << snack->text().toStdString();
    const QImage shown = snack->grab().toImage();
    // One pixel close to the top edge stands for the background. Strong red with weak green is
    // required, so a white or grey bar fails.
    const QColor middle = shown.pixelColor(shown.width() / 2, 3);
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 120);
    EXPECT_TRUE(window.findChildren<QDialog*>().isEmpty()) << "no dialog over a view that left";
    // The append failed, so the holder must show the score from before it, without the backend's
    // suffix.
    EXPECT_EQ(OmrNotifier::instance().state().result->musicXml, "<score/>");
}

}  // namespace
}  // namespace md
