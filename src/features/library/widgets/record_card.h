// One own record on the library's shelf: picture, display title, key name
// and "N bars · T BPM". A tap opens it; a long press (or the context menu
// key) asks for its actions; on wide windows an "Options" menu sits beside
// the title.
#pragma once
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

class QToolButton;

namespace md {

class RecordCard : public QWidget {
    Q_OBJECT
public:
    RecordCard(QVariantMap record, bool wide, QWidget* parent = nullptr);
    const QVariantMap& record() const { return record_; }
    QToolButton* optionsButton() const { return options_; }

Q_SIGNALS:
    void tapped();
    void longPressed();
    // "rename", "export" or "delete" from the overflow menu.
    void menuChosen(const QString& action);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    QVariantMap record_;
    QToolButton* options_ = nullptr;
    QTimer hold_;
    bool heldLong_ = false;
    QPixmap picture_;
};

}  // namespace md
