/*
 * Runs web pages out of the app's asset folder under a private URL scheme. openAppPage turns an
 * asset name into a URL and loads it; the page's navigation check, the profile's request
 * interceptor and the scheme handler then each decide on their own whether to let it through, and
 * the handler streams the file. All pages share one profile, created on first use, which carries
 * the handler, the interceptor and the settings. Refusals, load errors and console messages go to
 * the log.
 */
#include "features/score_viewer/bridge/app_web_pages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include "core/assets.h"
#include "core/log.h"

namespace md {
namespace {

constexpr char kHost[] = "app";

// Custom schemes must be known to the engine before any web engine object
// exists, so the library registers its own while it is being loaded.
const bool kSchemeRegistered = [] {
    QWebEngineUrlScheme scheme(kAppPageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Not a local scheme: like a remote origin, it may not read file: URLs.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
    return true;
}();

// Compares scheme and host only; whether the path names a real asset is decided by the scheme
// handler.
bool isOwnUrl(const QUrl& url) {
    return url.scheme() == QLatin1String(kAppPageScheme) && url.host() == QLatin1String(kHost);
}

// Serves files under the assets root, and nothing above it.
class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QUrl url = job->requestUrl();
        if (!isOwnUrl(url) || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        // Canonical paths have their symbolic links resolved, so the comparison below sees where a
        // file really is. Both calls return an empty string if the target does not exist.
        const QString root = QDir(assetsRoot()).canonicalPath();
        const QString path =
            QFileInfo(root + QDir::cleanPath(QLatin1Char('/') + url.path())).canonicalFilePath();
        // An empty root has to be ruled out first, because the prefix would shrink to "/" and
        // match absolute paths in general. The added slash keeps a sibling out: with root
        // /opt/assets, the path /opt/assets2/a.js does not match.
        if (root.isEmpty() || path.isEmpty() || !path.startsWith(root + QLatin1Char('/'))) {
            log::write(QStringLiteral("WebView"), QStringLiteral("no asset for ") + url.toString());
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The job owns the file, because the engine goes on reading from it after this function
        // has returned.
        auto* file = new QFile(path, job);
        if (!file->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::RequestFailed);
            return;
        }
        // Static, so the database object is set up once. The type comes from the file name alone,
        // without reading the contents.
        static const QMimeDatabase mimes;
        QByteArray type =
            mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toUtf8();
        // Fixed here so that it does not depend on the MIME database; browsers refuse module
        // scripts that lack a JavaScript type.
        if (path.endsWith(QLatin1String(".js"))) type = "text/javascript";
        job->reply(type, file);
    }
};

// Every request of an app page stays inside the app's scheme (data: and
// blob: URLs are made by the page itself).
class OwnOriginInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    // Returning without touching info lets the request go on. The log entry leaves out the query
    // part of the URL.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme();
        if (isOwnUrl(url) || scheme == QLatin1String("data") || scheme == QLatin1String("blob"))
            return;
        log::write(QStringLiteral("WebView"),
                   QStringLiteral("blocked request to ") + url.toString(QUrl::RemoveQuery));
        info.block(true);
    }
};

}  // namespace

QUrl appPageUrl(const QString& assetName) {
    QString rel = assetName;
    // Asset names may come with or without the prefix, which is 7 characters long:
    // "assets/web/a.html" and "web/a.html" both give the path /web/a.html.
    if (rel.startsWith(QLatin1String("assets/"))) rel = rel.mid(7);
    QUrl url;
    url.setScheme(QString::fromLatin1(kAppPageScheme));
    url.setHost(QString::fromLatin1(kHost));
    url.setPath(QLatin1Char('/') + rel);
    return url;
}

// The first call creates the profile, so the application object must exist by then. Later calls
// return the same one, and pages made with it have to be destroyed before it.
QWebEngineProfile* appWebProfile() {
    Q_UNUSED(kSchemeRegistered);
    static QWebEngineProfile* profile = [] {
        auto* p = new QWebEngineProfile(qApp);  // off the record: no name
        // The profile does not take ownership of the handler or the interceptor, so both get it as
        // their parent and live as long as it does.
        p->installUrlSchemeHandler(kAppPageScheme, new AssetSchemeHandler(p));
        p->setUrlRequestInterceptor(new OwnOriginInterceptor(p));
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        QWebEngineSettings* s = p->settings();
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
        // Lets a page start sound without waiting for a click in it.
        s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        return p;
    }();
    return profile;
}

namespace {
constexpr char kOpaquePageProperty[] = "melodriftOpaquePage";
}

void askForOpaquePage(QObject* view) {
    view->setProperty(kOpaquePageProperty, true);
}

// A view that was never marked has no such property; the invalid value converts to false.
bool asksForOpaquePage(const QObject* view) {
    return view->property(kOpaquePageProperty).toBool();
}

AppWebPage::AppWebPage(QObject* parent) : QWebEnginePage(appWebProfile(), parent) {
    setBackgroundColor(Qt::transparent);
    // The log component is read when a load fails, so a name set after construction is still used.
    connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            log::writeRaw(QLatin1Char('[') + logComponent_ + QStringLiteral("] load error: ") +
                          info.errorString());
    });
}

void AppWebPage::openAppPage(const QString& assetName, const QString& fragment) {
    // Set before load(), because the navigation check compares against it. The fragment is kept
    // out, so moving to another fragment of the same page still matches.
    allowed_ = appPageUrl(assetName);
    QUrl url = allowed_;
    if (!fragment.isEmpty()) url.setFragment(fragment);
    load(url);
}

// The main frame may only show the page last opened through openAppPage, and nothing before the
// first such call. Since only the fragment is removed, the same page with a query added is
// refused. Subframes may go to any URL of the app's own scheme and host.
bool AppWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    Q_UNUSED(type);
    const bool allowed =
        isMainFrame ? (!allowed_.isEmpty() && url.adjusted(QUrl::RemoveFragment) == allowed_)
                    : isOwnUrl(url);
    if (allowed) return true;
    log::write(QStringLiteral("WebView"),
               QStringLiteral("refused navigation to ") + url.toString(QUrl::RemoveQuery));
    return false;
}

// Returning null means that a request for a new window or tab opens nothing.
QWebEnginePage* AppWebPage::createWindow(WebWindowType) {
    return nullptr;
}

// Only the text is kept; the level, line number and source are dropped.
void AppWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message,
                                          int, const QString&) {
    log::writeRaw(QLatin1Char('[') + logComponent_ + QStringLiteral(" console] ") + message);
}

}  // namespace md
