/*
 * Checks the main window's start geometry, the answers of the host channels, the one-time install
 * of web view transparency, and the drawing of widgets made before the window is on screen. The
 * last uses a root widget that makes its children in its first resize event, so they come into
 * being while the window is still being laid out.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QResizeEvent>

#include "core/method_channel.h"
#include "host_channels.h"
#include "main_host_window.h"
#include "support/test_support.h"
#include "webview_transparency.h"
#include "window_geometry.h"

namespace md::host {
namespace {

// Each side is nine tenths of the available area, with the rest halved: 1440 gives 1296 and a left
// edge of 72; 875 gives 787.5 and a top of 25 + 43.75 = 68.75.
TEST(MainWindowGeometry, NinetyPercentCentred) {
    struct Case {
        QRectF available, expected;
    };
    const Case cases[] = {
        {{0, 25, 1440, 875}, {72, 68.75, 1296, 787.5}},
        {{0, 0, 2560, 1415}, {128, 70.75, 2304, 1273.5}},
    };
    for (const auto& c : cases) EXPECT_EQ(mainWindowGeometry(c.available), c.expected);
}

TEST(HostChannels, AnswerNotImplementedUntilTheirServicesExist) {
    registerHostChannels();
    for (const QString& name : {kAudioTrimChannel, kDesktopSharingChannel}) {
        MethodChannel lib(name);
        EXPECT_THROW(test::run(lib.invokeMethod(QStringLiteral("anything"))), MissingPluginException)
            << name.toStdString();
    }
}

TEST(WebViewTransparency, InstalledOncePerProcess) {
    // The first result is left unchecked, since something earlier in the same process may already
    // have installed it.
    const bool first = installWebViewTransparency();
    EXPECT_FALSE(installWebViewTransparency());
    Q_UNUSED(first);
}

// A screen that makes its parts once it knows its width, as the shell does.
class MadeOnResize : public QWidget {
public:
    using QWidget::QWidget;
    QPointer<QWidget> part;
    QPointer<QWidget> turnedOff;

protected:
    void resizeEvent(QResizeEvent*) override {
        // Further resizes must not replace the parts whose state the test looks at.
        if (part) return;
        part = new QWidget(this);
        part->show();
        turnedOff = new QWidget(this);
        turnedOff->setUpdatesEnabled(false);
        turnedOff->show();
    }
};

TEST(MainHostWindowDrawing, PartsMadeWhileDrawnOffScreenPaintOnceShown) {
    for (const bool placedFirst : {true, false}) {
        SCOPED_TRACE(placedFirst ? "placed, then shown" : "shown at once");
        MainHostWindow window;
        auto* root = new MadeOnResize;
        if (placedFirst) {
            window.placeRootView(root);
            EXPECT_FALSE(window.isVisible());
        }
        window.showWithRootView(root);
        ASSERT_TRUE(root->part);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(root->part->updatesEnabled());
        EXPECT_TRUE(root->part->isVisible());
        // What a widget turned off itself stays off.
        EXPECT_FALSE(root->turnedOff->updatesEnabled());
    }
}

}  // namespace
}  // namespace md::host
