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
    // Applies 90 % of the primary screen's available area, or keeps the
    // current geometry when there is no screen.
    void placeOnScreen();
};

}  // namespace md::host
