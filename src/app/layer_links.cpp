/*
 * Connects lower layers to the features above them by installing factories and adapters, so that
 * the router, the REST client and the viewer can use screens and services through their own
 * interfaces. linkLayers does the wiring; pages, tokens and sheets are made later, on demand.
 */
#include "app/layer_links.h"

#include "features/audio_import/widgets/audio_cropper.h"
#include "features/auth/auth_service.h"
#include "features/auth/screens/login_screen.h"
#include "features/library/data/library_hooks.h"
#include "features/library/data/score_render_service.h"
#include "features/library/ui/video_export_sheet.h"
#include "features/score_viewer/widgets/viewer_controls_deps.h"
#include "features/splash/splash_screen.h"
#include "network/credential_sources.h"
#include "routing/page_screens.h"
#include "shell/placeholder_view.h"
#include "shell/responsive_shell.h"

namespace md {
namespace {

// Adapts AuthService to the interface that requests take their token from. The service is looked
// up on each call, and a nullopt from it is passed on unchanged.
class AuthServiceTokenSource final : public IdTokenSource {
public:
    Task<std::optional<QString>> idToken() override {
        auto task = AuthService::instance().idToken(false);
        co_return co_await std::move(task);
    }
};

void registerRoutePages() {
    auto& pages = PageScreenRegistry::instance();
    pages.setShellFactory([](const GeneratedRoute& route, QWidget* parent) {
        return new ResponsiveShell(route.settings, parent);
    });
    pages.registerScreen(PageRoutes::splash, [](const GeneratedRoute&, QWidget* parent) {
        return new SplashScreen(parent);
    });
    pages.registerScreen(PageRoutes::login, [](const GeneratedRoute& route, QWidget* parent) {
        return new LoginScreen(route.loginLinkMode, parent);
    });
    // Until their feature registers them, the pages say what will be there.
    pages.setFallback([](const GeneratedRoute& route, QWidget* parent) -> QWidget* {
        // registerFeatureViews later registers a real onboarding screen, so this text shows in
        // programs that run linkLayers alone. Any other unregistered page gets the practice text
        // below.
        if (route.route == PageRoutes::onboarding)
            return new PlaceholderView(QStringLiteral("Onboarding"), QString(), parent);
        return new PlaceholderView(
            QStringLiteral("Practice session"),
            QStringLiteral("Practising the open score chunk by chunk will happen here."), parent);
    });
}

QWidget* makeVideoExportSheet(QWidget* parent, SheetClose close) {
    VideoExportSheetDeps deps = VideoExportSheetDeps::defaults();
    // The recording's length is cut with the same control audio import uses.
    deps.makeCropper = [](QWidget* area, VideoCropperArgs a) -> QWidget* {
        // The cropper takes an optional name but the arguments carry a plain string: "take.wav" is
        // passed on, while an empty string becomes nullopt, meaning no name.
        std::optional<QString> fileName;
        if (!a.fileName.isEmpty()) fileName = a.fileName;
        return new AudioCropper(a.audio, a.accent, a.title, fileName, a.onCropChanged, {}, area);
    };
    return new VideoExportSheet(std::move(deps), std::move(close), parent);
}

}  // namespace

void linkLayers() {
    registerRoutePages();
    installIdTokenSource(std::make_shared<AuthServiceTokenSource>());
    // The function itself is stored, so each opening of the sheet builds fresh dependencies from
    // the defaults of that moment.
    ViewerControlsDeps::setExports(libraryHooksExporter(), makeVideoExportSheet);
    ViewerControlsDeps::setExportPageHolder(
        [](const QString& musicXml) { return ScoreRenderService::prepareExport(musicXml); });
}

}  // namespace md
