/*
 * Shows the update offer either as a child widget covering its parent's window or, without a
 * parent, as a separate dialog; parentWidget() tells the two apart throughout. In the covering
 * form it follows the window's size and, while visible, filters the application's events to hold
 * back keys meant for the window beneath. Refusals by the user meet in reject, which a forced
 * offer ignores. The static show owns the waiting: it opens the dialog and completes once it has
 * finished or been destroyed.
 */
#include "features/update/update_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/display_text.h"
#include "jobs/completion_signal.h"

namespace md {

QString UpdateDialog::messageFor(const QString& version) {
    // The version comes from the manifest: nothing in it may reorder the
    // text, and a longer one than any version is cut.
    return QStringLiteral("Melodrift ") + displayText(version, kVersionLimit) +
           QStringLiteral(" is ready to download.\nUpdate now to get the latest improvements.");
}

UpdateDialog::UpdateDialog(UpdateInfo info, std::shared_ptr<UrlOpener> opener, QWidget* parent)
    : QDialog(parent ? parent->window() : nullptr)
    , info_(std::move(info))
    , opener_(std::move(opener)) {
    setObjectName(QStringLiteral("UpdateDialog"));
    setWindowTitle(QStringLiteral("Update Available"));
    setModal(true);
    if (parentWidget()) {
        // A barrier inside the window, so a click beside the card reaches us
        // (a separate modal window never hears of clicks on the one it blocks).
        setWindowFlags(Qt::Widget);
        // No layout manages the barrier, so the window's resize events are watched to keep it
        // covering everything.
        parentWidget()->installEventFilter(this);
    } else if (info_.forced) {
        // Without the close button a forced offer can still be sent a close request, which
        // closeEvent refuses.
        setWindowFlag(Qt::WindowCloseButtonHint, false);
    }

    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("updateCard"));
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setStyleSheet(
        QStringLiteral("#updateCard { background: #FBF8F1; border: 1px solid #DDD3BA;"
                       " border-radius: 16px; }"
                       "QLabel { color: #060D18; background: transparent; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(parentWidget() ? 24 : 0, 24, parentWidget() ? 24 : 0, 24);
    outer->addStretch(1);
    outer->addWidget(card_, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(24, 20, 24, 18);
    layout->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Update Available"), card_);
    title->setObjectName(QStringLiteral("updateTitle"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    title->setFont(titleFont);
    auto* message = new QLabel(messageFor(info_.version), card_);
    message->setObjectName(QStringLiteral("updateMessage"));
    message->setTextFormat(Qt::PlainText);  // the version comes from the manifest
    message->setWordWrap(true);
    message->setMinimumWidth(300);
    layout->addWidget(title);
    layout->addWidget(message);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    if (!info_.forced) {
        auto* later = new QPushButton(QStringLiteral("Later"), card_);
        later->setObjectName(QStringLiteral("laterButton"));
        connect(later, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(later);
    }
    auto* now = new QPushButton(QStringLiteral("Update Now"), card_);
    now->setObjectName(QStringLiteral("updateNowButton"));
    now->setDefault(true);
    connect(now, &QPushButton::clicked, this, &UpdateDialog::updateNow);
    buttons->addWidget(now);
    layout->addLayout(buttons);
    card_->setMaximumWidth(440);
    placeCard();
}

UpdateDialog::~UpdateDialog() {
    // Once this destructor has run, a hide from the base class no longer reaches the setVisible
    // below, so a dialog destroyed while shown takes its filter off here.
    if (trapping_) qApp->removeEventFilter(this);
}

void UpdateDialog::placeCard() {
    // The parent's rect starts at 0, 0 in its own coordinates, which are the ones a child's
    // geometry uses.
    if (parentWidget()) setGeometry(parentWidget()->rect());
}

// trapping_ records whether the application filter is installed, so repeated calls with the same
// value change nothing. Placing comes before showing, so the barrier has its full size from the
// start.
void UpdateDialog::setVisible(bool visible) {
    if (visible) placeCard();
    QDialog::setVisible(visible);
    if (!parentWidget()) return;
    // Keys meant for the window beneath go nowhere while the barrier stands.
    if (visible && !trapping_) {
        qApp->installEventFilter(this);
        trapping_ = true;
        raise();
        // Keys go to the widget with focus, and those outside the dialog are swallowed; focus has
        // to move in here for Enter and Escape to work.
        if (auto* now = findChild<QPushButton*>(QStringLiteral("updateNowButton"))) now->setFocus();
    } else if (!visible && trapping_) {
        qApp->removeEventFilter(this);
        trapping_ = false;
    }
}

// Climbs the parent chain, the dialog itself included. An object that is not a widget, or null,
// counts as outside.
bool UpdateDialog::inside(QObject* object) const {
    for (auto* w = qobject_cast<QWidget*>(object); w; w = w->parentWidget())
        if (w == this) return true;
    return false;
}

// Serves two filters: the one on the parent window, for resizing, and the one on the application,
// for keys.
bool UpdateDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) placeCard();
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
            // Only widgets of this same top-level window are cut off, so other windows keep their
            // keys. Objects that are not widgets pass, since the key still has to travel through
            // them to reach the dialog's buttons.
            if (auto* w = qobject_cast<QWidget*>(watched);
                w && w->window() == window() && !inside(w))
                return true;
            break;
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

bool UpdateDialog::focusNextPrevChild(bool next) {
    if (!parentWidget()) return QDialog::focusNextPrevChild(next);
    // Tab stays among the card's buttons.
    const QList<QPushButton*> buttons = card_->findChildren<QPushButton*>();
    if (buttons.isEmpty()) return true;
    // When no button has the focus the index is -1, and the first button takes it in either
    // direction.
    qsizetype at = buttons.indexOf(qobject_cast<QPushButton*>(focusWidget()));
    // Going back adds size - 1 rather than subtracting 1, so the remainder is never negative: with
    // two buttons, back from 0 gives (0 + 1) % 2 = 1. A forced offer has one button, which keeps
    // the focus.
    at = at < 0 ? 0 : (at + (next ? 1 : buttons.size() - 1)) % buttons.size();
    buttons[at]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void UpdateDialog::paintEvent(QPaintEvent*) {
    if (!parentWidget()) return;
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 138));
}

void UpdateDialog::mousePressEvent(QMouseEvent* event) {
    // Accepted in every case, so that the press does not travel on to the window beneath. Presses
    // on the card's labels can arrive here as well, hence the test against the card's area.
    event->accept();
    if (card_->geometry().contains(event->position().toPoint())) return;
    reject();
}

void UpdateDialog::updateNow() {
    const QUrl url(info_.url);
    if (opener_ && opener_->canOpen(url)) opener_->open(url);
    // A forced offer stays open after the address is handed over, so the button can be pressed
    // again.
    if (!info_.forced) accept();
}

// Escape, the Later button and the barrier all end up here, so this one test keeps a forced offer
// open.
void UpdateDialog::reject() {
    if (!info_.forced) QDialog::reject();
}

void UpdateDialog::closeEvent(QCloseEvent* event) {
    if (info_.forced) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

Task<> UpdateDialog::show(QWidget* context, UpdateInfo info, std::shared_ptr<UrlOpener> opener) {
    QPointer<UpdateDialog> dialog = new UpdateDialog(std::move(info), std::move(opener), context);
    CompletionSignal closed;
    bool signalled = false;
    // Both finished and destroyed lead here, and the flag lets only the first of them complete the
    // wait.
    auto signalOnce = [&closed, &signalled] {
        if (signalled) return;
        signalled = true;
        Q_EMIT closed.completed();
    };
    QObject::connect(dialog, &QDialog::finished, &closed, signalOnce);
    // Closing hides the dialog; it goes with the offer, once the close has
    // run its course.
    QObject::connect(
        dialog, &QDialog::finished, dialog, [d = dialog.data()] { d->deleteLater(); },
        Qt::QueuedConnection);
    // When the window goes away it destroys the dialog as its child without finished being
    // emitted; this connection ends the wait then.
    QObject::connect(dialog, &QObject::destroyed, &closed, signalOnce);
    // Set up before the dialog opens, so that an early close is not missed.
    auto waiting = qCoro(&closed, &CompletionSignal::completed);
    // open returns at once; the coroutine does the waiting, without a nested event loop.
    dialog->open();
    co_await std::move(waiting);
}

}  // namespace md
