// The recognition screens' error dialogs: a heading and a wrapped message,
// with the caller's buttons below.
#pragma once
#include <QDialog>
#include <QString>
#include <QVBoxLayout>

namespace md {

// Deletes itself on close; the message label is named "message".
QDialog* makeMessageDialog(QWidget* parent, const QString& objectName, const QString& title,
                           const QString& message, QVBoxLayout** layout);

}  // namespace md
