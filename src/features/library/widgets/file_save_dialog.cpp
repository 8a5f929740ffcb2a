#include "features/library/widgets/file_save_dialog.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace md {

Task<std::optional<QString>> FileSaveDialog::chooseSavePath(QString dialogTitle,
                                                            QString suggestedName) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    QPointer<QFileDialog> dialog =
        new QFileDialog(QApplication::activeWindow(), dialogTitle, folder);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedName);
    dialog->open();
    auto finished = qCoro(dialog.data(), &QDialog::finished);
    const int result = co_await std::move(finished);
    std::optional<QString> path;
    if (dialog) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty())
            path = chosen.first();
        dialog->deleteLater();
    }
    co_return path;
}

}  // namespace md
