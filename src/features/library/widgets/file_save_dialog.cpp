/*
 * Asks for a save path through a dialog that can be built ahead of time. prepare() keeps one
 * hidden dialog for the active window, and chooseSavePath() takes it out of prepared_, or builds
 * one when there is none for that window. After the wait only local variables are used.
 */
#include "features/library/widgets/file_save_dialog.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace md {

namespace {

QString documentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The lookup yields an empty string when no documents location can be determined.
    return folder.isEmpty() ? QDir::homePath() : folder;
}

QFileDialog* buildDialog(QWidget* parent) {
    auto* dialog = new QFileDialog(parent, QString(), documentsFolder());
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    return dialog;
}

}  // namespace

FileSaveDialog::~FileSaveDialog() {
    if (prepared_) prepared_->deleteLater();
}

void FileSaveDialog::prepare() {
    // A dialog already built for this window is kept; one built for another is replaced.
    if (prepared_ && prepared_->parentWidget() == QApplication::activeWindow()) return;
    if (prepared_) prepared_->deleteLater();
    prepared_ = buildDialog(QApplication::activeWindow());
}

Task<std::optional<QString>> FileSaveDialog::chooseSavePath(QString dialogTitle,
                                                            QString suggestedName) {
    // The one built ahead, when it belongs to the window the user is in.
    QPointer<QFileDialog> dialog = std::exchange(prepared_, nullptr);
    // A dialog opens over its own parent, so one built for another window is discarded.
    if (dialog && dialog->parentWidget() != QApplication::activeWindow()) {
        dialog->deleteLater();
        dialog = nullptr;
    }
    if (!dialog)
        dialog = buildDialog(QApplication::activeWindow());
    else
        dialog->setDirectory(documentsFolder());
    dialog->setWindowTitle(dialogTitle);
    dialog->selectFile(suggestedName);
    dialog->open();
    auto finished = qCoro(dialog.data(), &QDialog::finished);
    const int result = co_await std::move(finished);
    std::optional<QString> path;
    // The pointer is null if the dialog was destroyed along with its parent; the path then stays
    // unset.
    if (dialog) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty())
            path = chosen.first();
        dialog->deleteLater();
    }
    co_return path;
}

}  // namespace md
