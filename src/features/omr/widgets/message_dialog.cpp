/*
 * Assembles a dialog's heading and word-wrapped message in one column, then hands that column back
 * through `layout` so the caller can append to it.
 */
#include "features/omr/widgets/message_dialog.h"

#include <QLabel>

#include "shared/widgets/dialog_window.h"

namespace md {

// `layout` is written unconditionally, so it must point at a real variable; the column belongs to
// the dialog.
QDialog* makeMessageDialog(QWidget* parent, const QString& objectName, const QString& title,
                           const QString& message, QVBoxLayout** layout) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    asDialogOverWindow(dialog);
    auto* column = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title, dialog);
    heading->setStyleSheet(QStringLiteral("font-size:18px;font-weight:700"));
    column->addWidget(heading);
    auto* text = new QLabel(message, dialog);
    text->setObjectName(QStringLiteral("message"));
    text->setWordWrap(true);
    column->addWidget(text);
    *layout = column;
    return dialog;
}

}  // namespace md
