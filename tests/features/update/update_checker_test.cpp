/*
 * Runs the update checker against a local manifest and plays the user's part in the dialog it
 * opens. The checker asks its service for an offer, shows a dialog over the given widget if there
 * is one, and its task ends when that dialog is gone. An optional offer can be closed in several
 * ways, while a forced one stays until it is destroyed. Tests start the task, wait for the dialog,
 * act on it and then check whether the task has ended and which addresses were opened.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "features/update/update_checker.h"
#include "features/update/update_dialog.h"
#include "network/fake_backend_fixture.h"
#include "support/test_support.h"

namespace md {
namespace {

using namespace std::chrono_literals;
using test::FakeBackend;
using test::FakeReply;

// Stands in for the desktop: it notes the addresses instead of opening them, and openable decides
// what the checker is told when it asks first.
class RecordingOpener final : public UrlOpener {
public:
    bool openable = true;
    QList<QUrl> opened;
    bool canOpen(const QUrl&) const override { return openable; }
    void open(const QUrl& url) override { opened.append(url); }
};

// Coroutine parameters, not lambda captures: a lambda's closure dies first.
Task<> runAndFlag(UpdateChecker& checker, QWidget* context, bool& finished) {
    // Calling this starts the check at once. finished turns true only after run() has ended, which
    // lets a test see that a forced offer is still holding the task. The references must outlive
    // the coroutine.
    auto task = checker.run(context);
    co_await std::move(task);
    finished = true;
}

class UpdateCheckerTest : public ::testing::Test {
protected:
    UpdateCheckerTest() {
        // With build 42 and minimum 40, an own build of 41 gets an optional offer, 39 a forced one
        // and 42 none.
        server.on("GET", "/manifest.json",
                  FakeReply::json(QJsonObject{
                      {"platforms", QJsonObject{{"linux", QJsonObject{{"build", 42},
                                                                      {"force_min_build", 40},
                                                                      {"url", "https://dl.example/42"},
                                                                      {"version", "2.4.0"}}}}}}));
        window.resize(400, 300);
        window.show();
    }
    UpdateServiceOptions options(const QString& ownBuild) {
        UpdateServiceOptions o;
        o.manifestUrl = server.url("/manifest.json");
        o.ownBuildNumber = [ownBuild] { return ownBuild; };
        // The local server speaks plain http, so the policy is relaxed here;
        // UrlPolicy::secureOnly() would refuse the manifest address.
        o.urlPolicy = UrlPolicy{true, true};
        return o;
    }
    UpdateDialog* openDialog() {
        UpdateDialog* dialog = nullptr;
        // The dialog exists only after the manifest has arrived, so it is polled for. If the wait
        // runs out, the last lookup is returned, which is null when no dialog was made.
        test::waitUntil([&] {
            dialog = window.findChild<UpdateDialog*>();
            return dialog && dialog->isVisible();
        });
        return dialog;
    }
    // Matches the exact label and gives null when there is none, which tests use to show that a
    // button is absent.
    static QPushButton* button(QWidget* dialog, const char* text) {
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QLatin1String(text)) return b;
        return nullptr;
    }

    // A click as the window system delivers it: to the window, which hands
    // it to whatever lies under that point (unless a modal window blocks it).
    void clickWindowAt(QPoint at) {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
    }

    FakeBackend server;
    QWidget window;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
};

TEST_F(UpdateCheckerTest, OptionalOfferCanBeDeclinedOrTaken) {
    UpdateService service(options("41"));
    UpdateChecker checker(service, opener);
    bool finished = false;
    auto running = runAndFlag(checker, &window, finished);

    UpdateDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->findChild<QLabel*>("updateTitle")->text(), "Update Available");
    EXPECT_EQ(dialog->findChild<QLabel*>("updateMessage")->text(),
              "Melodrift 2.4.0 is ready to download.\nUpdate now to get the latest improvements.");
    ASSERT_NE(button(dialog, "Later"), nullptr);
    ASSERT_NE(button(dialog, "Update Now"), nullptr);

    button(dialog, "Update Now")->click();
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    EXPECT_EQ(opener->opened, QList<QUrl>{QUrl("https://dl.example/42")});
    // The dialog may be deleted a little after the task ends, so its disappearance is waited for
    // and not read at once.
    EXPECT_TRUE(test::waitUntil([&] { return window.findChild<UpdateDialog*>() == nullptr; }));

    // Once per run: no second offer.
    auto again = checker.run(&window);
    // The second run ends without a dialog and without another request, although the first offer
    // was never installed.
    test::run(std::move(again));
    EXPECT_EQ(window.findChild<UpdateDialog*>(), nullptr);
    EXPECT_EQ(server.count("/manifest.json"), 1);
}

TEST_F(UpdateCheckerTest, LaterAndEscapeCloseAnOptionalOffer) {
    for (const bool useEscape : {false, true}) {
        // A service and a checker make their offer once, so each way of closing needs a fresh
        // pair.
        UpdateService service(options("41"));
        UpdateChecker checker(service, opener);
        auto task = checker.run(&window);
        UpdateDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        if (useEscape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            button(dialog, "Later")->click();
        test::run(std::move(task));
        EXPECT_TRUE(opener->opened.isEmpty());
    }
}

TEST_F(UpdateCheckerTest, AClickBesideTheCardClosesOnlyAnOptionalOffer) {
    auto* beneath = new QPushButton(QStringLiteral("Beneath"), &window);
    // Covers the point (3, 3) clicked below, so a click that got through the dialog would land on
    // this button and be counted.
    beneath->setGeometry(0, 0, 40, 20);
    int beneathClicks = 0;
    QObject::connect(beneath, &QPushButton::clicked, [&] { ++beneathClicks; });
    auto* beneathField = new QLineEdit(&window);
    beneathField->setGeometry(0, 260, 100, 30);
    beneath->show();
    beneathField->show();
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced);
        // 39 is below the minimum of 40 and gives the forced offer, 41 the optional one.
        UpdateService service(options(forced ? "39" : "41"));
        UpdateChecker checker(service, opener);
        bool finished = false;
        auto running = runAndFlag(checker, &window, finished);
        // A QPointer, because the clicks may destroy the dialog; it then reads as null instead of
        // dangling.
        QPointer<UpdateDialog> dialog = openDialog();
        ASSERT_TRUE(dialog);
        // A click on the card itself never closes it.
        clickWindowAt(dialog->card()->mapTo(&window, QPoint(4, 4)));
        QApplication::processEvents();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        // Beside the card, on the window the offer was opened over.
        clickWindowAt(QPoint(3, 3));
        if (forced) {
            // The condition is never true, so this simply keeps the event loop turning for a
            // moment, giving a wrong close time to show itself.
            test::waitUntil([] { return false; }, 30);
            ASSERT_TRUE(dialog);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_FALSE(finished);
            // Nothing beneath takes a click or a key meanwhile.
            EXPECT_EQ(beneathClicks, 0);
            QTest::keyClicks(beneathField, QStringLiteral("abc"));
            EXPECT_TRUE(beneathField->text().isEmpty());
            // Nothing the user does ends a forced offer, so it is destroyed here to let the task
            // finish before the checker goes out of scope.
            delete dialog.data();
        }
        EXPECT_TRUE(test::waitUntil([&] { return finished; }));
        EXPECT_TRUE(opener->opened.isEmpty());
    }
}

TEST_F(UpdateCheckerTest, ForcedOfferCannotBeDismissed) {
    UpdateService service(options("39"));
    UpdateChecker checker(service, opener);
    bool finished = false;
    auto running = runAndFlag(checker, &window, finished);

    QPointer<UpdateDialog> dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isForced());
    EXPECT_EQ(button(dialog, "Later"), nullptr);
    // Tries each way out in turn: the key, closing, rejecting and the button. "Update Now" opens
    // the address but leaves the dialog standing.
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->close();
    dialog->reject();
    button(dialog, "Update Now")->click();
    test::waitUntil([] { return false; }, 30);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(finished);
    EXPECT_EQ(opener->opened.size(), 1);

    // The offer ends only with the window.
    delete dialog.data();
    EXPECT_TRUE(test::waitUntil([&] { return finished; }));
}

TEST_F(UpdateCheckerTest, NoDialogWithoutOfferOrContext) {
    {
        // The own build equals the offered one, so there is nothing to show.
        UpdateService service(options("42"));
        UpdateChecker checker(service, opener);
        test::run(checker.run(&window));
        EXPECT_EQ(window.findChild<UpdateDialog*>(), nullptr);
    }
    {
        FakeReply slow = FakeReply::json(QJsonObject{
            {"platforms", QJsonObject{{"linux", QJsonObject{{"build", 42}, {"url", "https://dl.example/42"}}}}}});
        // The delay leaves time to delete the context while the manifest is still on its way. The
        // checker must notice this after its wait and end without a dialog.
        slow.delayMs = 50;
        server.on("GET", "/manifest.json", slow);
        UpdateService service(options("41"));
        UpdateChecker checker(service, opener);
        auto* context = new QWidget(&window);
        auto task = checker.run(context);
        delete context;
        test::run(std::move(task));
        EXPECT_EQ(window.findChild<UpdateDialog*>(), nullptr);
    }
}

TEST_F(UpdateCheckerTest, AddressTheDesktopCannotOpenIsLeftAlone) {
    opener->openable = false;
    UpdateService service(options("41"));
    UpdateChecker checker(service, opener);
    auto task = checker.run(&window);
    UpdateDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    button(dialog, "Update Now")->click();
    // The task still ends after the click. The refused address is dropped quietly and open() is
    // not called.
    test::run(std::move(task));
    EXPECT_TRUE(opener->opened.isEmpty());
}

}  // namespace
}  // namespace md
