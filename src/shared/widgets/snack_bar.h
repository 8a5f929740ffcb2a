// A short message at the bottom of the window: green for a success, red for
// a failure, or dark for plain information. Hides itself after its time.
// The tone form is the library's plainer label with the same colours.
#pragma once
#include <QLabel>
#include <QWidget>

namespace md {

enum class SnackKind { info, success, failure };
enum class SnackTone { neutral, success, error };

class SnackBar : public QLabel {
    Q_OBJECT
public:
    // Shows on context's window; a newer snack bar replaces an older one.
    static SnackBar* show(QWidget* context, const QString& text, SnackKind kind, int milliseconds = 4000);
    // The snack bar on a window, or null.
    static SnackBar* current(QWidget* window);
    SnackKind kind() const { return kind_; }

    // A plain label on the window of `anchor` (the active window when null),
    // with the object name "SnackBar" and the property "tone"; replaces every
    // label of that name there.
    static void show(QWidget* anchor, const QString& text, SnackTone tone, int ms = 4000);
    static void removeAll(QWidget* anchor);

private:
    SnackBar(QWidget* window, const QString& text, SnackKind kind);
    bool eventFilter(QObject* o, QEvent* e) override;
    void place();
    SnackKind kind_;
};

}  // namespace md
