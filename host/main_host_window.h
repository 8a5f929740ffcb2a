// The one main window of the process: installs the web-view patch, hosts the
// library's root view, sizes itself and registers the host's channels.
#pragma once
#include <QMainWindow>

namespace md::host {

class MainHostWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainHostWindow(QWidget* parent = nullptr);
    void setRootView(QWidget* root);
    // Shows the window with the root view in it; its first painted frame is
    // logged ("[Melodrift] first frame shown") for start-up measurements.
    void showWithRootView(QWidget* root);
    // Applies 90 % of the primary screen's available area, or keeps the
    // current geometry when there is no screen.
    void placeOnScreen();
    // A hand-over or a second launch: un-minimised, raised and activated.
    // Nothing happens before the window was first shown.
    void bringToFront();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Closing the main window ends the program, whatever else is open.
    void closeEvent(QCloseEvent* event) override;

private:
    bool firstFrameLogged_ = false;
};

}  // namespace md::host
