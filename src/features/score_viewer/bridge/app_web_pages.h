// Where the app's own pages come from and what they may do: they are served
// from the "melodrift" scheme out of the assets folder, by one off-the-record
// profile whose pages reach nothing outside that scheme (no files, no
// network), never navigate away and open no windows.
#pragma once
#include <QUrl>
#include <QWebEnginePage>

class QObject;
class QWebEngineProfile;

namespace md {

inline constexpr char kAppPageScheme[] = "melodrift";

// The page URL of an asset named as the app names it
// ("assets/web/score_viewer.html" gives melodrift://app/web/score_viewer.html).
QUrl appPageUrl(const QString& assetName);

// A web view whose pictures need its page's opaque background (frames of a
// sheet video, rendered pages) asks for it on the view; the host's filter
// that makes every shown web view transparent leaves such a view alone.
void askForOpaquePage(QObject* view);
bool asksForOpaquePage(const QObject* view);

// The process-wide profile of the app's pages (made on first use; needs the
// QApplication).
QWebEngineProfile* appWebProfile();

// A page of appWebProfile() with the app's safety rules. Console lines go to
// the log as "[WebView console] ..." and failed loads as "[WebView] load
// error: ...".
class AppWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit AppWebPage(QObject* parent = nullptr);
    // Loads an app page; the page may navigate nowhere else afterwards.
    // `fragment` rides after "#" (the page reads it; navigation ignores it).
    void openAppPage(const QString& assetName, const QString& fragment = QString());
    // The component named in console and load-error lines ("WebView").
    void setLogComponent(const QString& component) { logComponent_ = component; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

private:
    QUrl allowed_;
    QString logComponent_ = QStringLiteral("WebView");
};

}  // namespace md
