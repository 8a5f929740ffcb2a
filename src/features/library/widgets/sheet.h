// The library's sheets and tiles: a modal panel with a small drag handle and
// a title, holding tappable tiles of a title and a subtitle.
#pragma once
#include <QDialog>
#include <QPushButton>

namespace md {

class Sheet : public QDialog {
    Q_OBJECT
public:
    Sheet(const QString& objectName, const QString& title, QWidget* parent);
    // A tile whose object name is its title.
    QPushButton* addTile(const QString& title, const QString& subtitle, bool destructive = false);
};

}  // namespace md
