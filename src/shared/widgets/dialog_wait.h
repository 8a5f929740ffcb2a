// Awaiting a dialog's end. Every way a dialog can close (a button, Escape,
// the window's close button, its deletion) resumes the waiter once, from the
// event loop, whatever the dialog's own lifetime.
#pragma once
#include "core/async.h"

class QDialog;

namespace md {

// The dialog's result code; QDialog::Rejected when it was destroyed first.
Task<int> waitForDialog(QDialog* dialog);

}  // namespace md
