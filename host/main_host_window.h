// The one main window of the process: installs the web-view patch, hosts the
// library's root view, sizes itself and registers the host's channels.
#pragma once
#include <QMainWindow>
#include <QString>
#include <functional>
#include <optional>

namespace md::host {

class MainHostWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainHostWindow(QWidget* parent = nullptr);
    void setRootView(QWidget* root);
    // Puts the root view in the window and draws it once, off screen: fonts
    // loaded and every widget polished before the window is mapped. For a
    // file opened at start, whose page view joins the window soon: the
    // window is made for the composition a page view needs, so that Qt does
    // not make it anew then.
    void placeRootView(QWidget* root);
    // Shows the window with the root view in it (placed first when it is not
    // yet); its first painted frame is logged ("[Melodrift] first frame
    // shown") for start-up measurements.
    void showWithRootView(QWidget* root);
    // Applies 90 % of the primary screen's available area, or keeps the
    // current geometry when there is no screen.
    void placeOnScreen();

    // Writes [startMs, endMs) of the input as an M4A file on a worker and
    // calls `completion` once, on the calling thread: with no error when the
    // file was written, else with the failure's text.
    using TrimCompletion = std::function<void(std::optional<QString> error)>;
    static void trimAudio(QString inputPath, QString outputPath, qint64 startMs, qint64 endMs,
                          TrimCompletion completion);
    // A hand-over or a second launch: un-minimised, raised and activated.
    // Nothing happens before the window was first shown.
    void bringToFront();

Q_SIGNALS:
    // Once, after the first painted frame (the splash, or the screen of a
    // file opened at start).
    void firstFrameShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Qt makes the native window anew when the first page view joins a
    // window made without one: the new one gets the background and the
    // first-frame watch the first one had.
    bool event(QEvent* event) override;
    // Closing the main window ends the program, whatever else is open.
    void closeEvent(QCloseEvent* event) override;

private:
    void placeInWindow(QWidget* root);
    void drawOffScreen();
    void dressNativeWindow();
    bool firstFrameLogged_ = false;
    WId dressedWindow_ = 0;
};

}  // namespace md::host
