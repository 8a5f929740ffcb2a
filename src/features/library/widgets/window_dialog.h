// A small dialog drawn inside its window, as the sheets are: a card over a
// dim barrier, a title, a body and two buttons. Escape and a tap on the
// barrier cancel; Enter confirms; the focus goes back where it was.
#pragma once
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "core/async.h"

namespace md {

// How the dialog names itself and its confirm button.
struct WindowDialogLook {
    QString objectName;
    QString title;
    QString confirmText;
    bool destructive = false;  // the confirm button in red
};

// What a builder fills in: the body above the buttons, and how confirming
// reads the dialog's value (the value the dialog completes with).
struct WindowDialogParts {
    QWidget* content = nullptr;
    QVBoxLayout* body = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* confirm = nullptr;
    // Given a value, Enter and the confirm button close the dialog with it;
    // without, they call onConfirm and the dialog stays until closed.
    std::function<QVariant()> value;
    std::function<void()> onConfirm;
};

// Opens the dialog in `context`'s window; `fill` adds the body. Completes
// with the confirmed value, or an invalid one when cancelled.
Task<QVariant> showWindowDialog(
    QWidget* context, WindowDialogLook look,
    std::function<void(WindowDialogParts&, std::function<void(QVariant)> close)> fill);

}  // namespace md
