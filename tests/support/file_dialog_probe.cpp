/*
 * Rejects the first visible QFileDialog from a polling timer and reports whether one was shown and
 * with which name filters.
 */
#include "support/file_dialog_probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>

namespace md::test {

OfferedFiles cancelNextFileDialog(const std::function<void()>& open, int timeoutMs) {
    OfferedFiles offered;
    QTimer poll;
    poll.setInterval(20);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            offered.shown = true;
            offered.nameFilters = dialog->nameFilters();
            poll.stop();
            dialog->reject();
            return;
        }
        if (clock.elapsed() > timeoutMs) poll.stop();
    });
    // Started before open(), so that the ticks also arrive inside a dialog's nested event loop,
    // where open() returns only after the dialog has closed.
    poll.start();
    open();
    while (poll.isActive()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    return offered;
}

}  // namespace md::test
