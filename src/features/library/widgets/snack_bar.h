// A transient message over the bottom of a window: neutral, green (success)
// or red (failure). Replaces the one shown before in the same window.
#pragma once
#include <QString>
#include <QWidget>

namespace md {

enum class SnackTone { neutral, success, error };

class SnackBar {
public:
    // Shows on the window of `anchor` (the active window when null). The
    // label has the object name "SnackBar" and the property "tone".
    static void show(QWidget* anchor, const QString& text, SnackTone tone, int ms = 4000);
    static void removeAll(QWidget* anchor);
};

}  // namespace md
