// One own record on the library's shelf: picture, display title, key name
// and "N bars · T BPM". A tap opens it; a long press (or the context menu
// key) asks for its actions; on wide windows an "Options" menu sits beside
// the title.
#pragma once
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

class QToolButton;

namespace md {

class NowPill;

class RecordCard : public QWidget {
    Q_OBJECT
public:
    RecordCard(QVariantMap record, bool wide, QWidget* parent = nullptr);
    const QVariantMap& record() const { return record_; }
    QToolButton* optionsButton() const { return options_; }
    // The overflow menu while it is open.
    QMenu* menu() const { return menu_; }
    // Shows the "NOW" mark (the card's score is the current one and plays).
    void setNow(bool now);
    bool isNow() const;
    QWidget* nowPill() const;
    // The key line and the line of bars and tempo, as painted.
    QString keyLine() const;
    QString factsLine() const;

Q_SIGNALS:
    void tapped();
    void longPressed();
    // "rename", "export" or "delete" from the overflow menu.
    void menuChosen(const QString& action);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    void openMenu();

    QVariantMap record_;
    QToolButton* options_ = nullptr;
    QPointer<QMenu> menu_;
    NowPill* nowPill_ = nullptr;
    QTimer hold_;
    bool heldLong_ = false;
    QPixmap picture_;
};

}  // namespace md
