// The modal offer of a newer build, drawn over the whole window it is opened
// on: a dimmed barrier and a card in the middle. A click on the barrier, Escape
// and "Later" close an optional offer; a forced offer has no "Later" and no
// way to close it.
#pragma once
#include <QDialog>
#include <memory>

#include "core/async.h"
#include "features/update/update_info.h"
#include "features/update/url_opener.h"

namespace md {

class UpdateDialog final : public QDialog {
    Q_OBJECT
public:
    // Covers parent's window; without a parent it is a window of its own.
    UpdateDialog(UpdateInfo info, std::shared_ptr<UrlOpener> opener, QWidget* parent);
    ~UpdateDialog() override;

    // Opens the dialog over the context's window; completes when it closes
    // (or when the context goes away).
    static Task<> show(QWidget* context, UpdateInfo info, std::shared_ptr<UrlOpener> opener);

    // An outside version text shows at most this many characters, so a
    // manifest cannot fill the card (or the screen) with it.
    static constexpr qsizetype kVersionLimit = 64;
    static QString messageFor(const QString& version);
    bool isForced() const { return info_.forced; }
    QWidget* card() const { return card_; }

    void reject() override;
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void updateNow();
    void placeCard();
    bool inside(QObject* object) const;

    UpdateInfo info_;
    std::shared_ptr<UrlOpener> opener_;
    QWidget* card_ = nullptr;
    bool trapping_ = false;
};

}  // namespace md
