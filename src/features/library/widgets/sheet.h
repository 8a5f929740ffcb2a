// The library's sheets and tiles: a modal panel with a small drag handle and
// a title, holding tappable tiles of a title and a subtitle.
#pragma once
#include <QDialog>
#include <QPushButton>

namespace md {

class Sheet : public QDialog {
    Q_OBJECT
public:
    // A dialog over the window, or a menu: a popup at the pointer.
    enum class Kind { dialog, menu };
    Sheet(const QString& objectName, const QString& title, QWidget* parent,
          Kind kind = Kind::dialog);
    // Shown at the pointer as a menu, centred on the window as a dialog.
    void open() override;
    // A tile whose object name is its title.
    QPushButton* addTile(const QString& title, const QString& subtitle, bool destructive = false);

private:
    Kind kind_;
};

}  // namespace md
