#include "shared/widgets/dialog_wait.h"

#include <QCoroSignal>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace md {
namespace {

// Outlives the dialog: a waiter on the dialog itself is lost when the dialog
// is deleted (deleted on close, say) before the queued resumption runs.
struct DialogEnd {
    QTimer relay;
    int result = QDialog::Rejected;
    bool done = false;
    DialogEnd() { relay.setSingleShot(true); }
    void finish(int code) {
        if (done) return;
        done = true;
        result = code;
        relay.start(0);
    }
};

}  // namespace

Task<int> waitForDialog(QDialog* dialog) {
    auto end = std::make_shared<DialogEnd>();
    if (!dialog) co_return QDialog::Rejected;
    DialogEnd* raw = end.get();
    const QMetaObject::Connection finished = QObject::connect(
        dialog, &QDialog::finished, &end->relay, [raw](int code) { raw->finish(code); });
    const QMetaObject::Connection destroyed = QObject::connect(
        dialog, &QObject::destroyed, &end->relay, [raw] { raw->finish(QDialog::Rejected); });
    auto waiting = qCoro(&end->relay, &QTimer::timeout);
    co_await std::move(waiting);
    QObject::disconnect(finished);
    QObject::disconnect(destroyed);
    co_return end->result;
}

}  // namespace md
