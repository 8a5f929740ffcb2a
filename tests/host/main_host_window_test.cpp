#include <gtest/gtest.h>

#include "core/method_channel.h"
#include "host_channels.h"
#include "support/test_support.h"
#include "webview_transparency.h"
#include "window_geometry.h"

namespace md::host {
namespace {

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
    const bool first = installWebViewTransparency();
    EXPECT_FALSE(installWebViewTransparency());
    Q_UNUSED(first);
}

}  // namespace
}  // namespace md::host
