#include "features/update/update_dialog.h"

#include <QCloseEvent>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "jobs/completion_signal.h"

namespace md {

QString UpdateDialog::messageFor(const QString& version) {
    return QStringLiteral("Melodrift ") + version +
           QStringLiteral(" is ready to download.\nUpdate now to get the latest improvements.");
}

UpdateDialog::UpdateDialog(UpdateInfo info, std::shared_ptr<UrlOpener> opener, QWidget* parent)
    : QDialog(parent), info_(std::move(info)), opener_(std::move(opener)) {
    setObjectName(QStringLiteral("UpdateDialog"));
    setWindowTitle(QStringLiteral("Update Available"));
    setModal(true);
    if (info_.forced) setWindowFlag(Qt::WindowCloseButtonHint, false);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Update Available"), this);
    title->setObjectName(QStringLiteral("updateTitle"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    title->setFont(titleFont);
    auto* message = new QLabel(messageFor(info_.version), this);
    message->setObjectName(QStringLiteral("updateMessage"));
    message->setTextFormat(Qt::PlainText);  // the version comes from the manifest
    message->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(message);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    if (!info_.forced) {
        auto* later = new QPushButton(QStringLiteral("Later"), this);
        later->setObjectName(QStringLiteral("laterButton"));
        connect(later, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(later);
    }
    auto* now = new QPushButton(QStringLiteral("Update Now"), this);
    now->setObjectName(QStringLiteral("updateNowButton"));
    now->setDefault(true);
    connect(now, &QPushButton::clicked, this, &UpdateDialog::updateNow);
    buttons->addWidget(now);
    layout->addLayout(buttons);
}

void UpdateDialog::updateNow() {
    const QUrl url(info_.url);
    if (opener_ && opener_->canOpen(url)) opener_->open(url);
    if (!info_.forced) accept();
}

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
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    CompletionSignal closed;
    bool signalled = false;
    auto signalOnce = [&closed, &signalled] {
        if (signalled) return;
        signalled = true;
        Q_EMIT closed.completed();
    };
    QObject::connect(dialog, &QDialog::finished, &closed, signalOnce);
    QObject::connect(dialog, &QObject::destroyed, &closed, signalOnce);
    auto waiting = qCoro(&closed, &CompletionSignal::completed);
    dialog->open();
    co_await std::move(waiting);
}

}  // namespace md
