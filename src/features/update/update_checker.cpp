/*
 * Waits for the service's answer and, if there is an offer, shows it in a dialog and waits for
 * that too.
 */
#include "features/update/update_checker.h"

#include <QPointer>

#include "features/update/update_dialog.h"

namespace md {

UpdateChecker::UpdateChecker(UpdateService& service, std::shared_ptr<UrlOpener> opener)
    : service_(service), opener_(std::move(opener)) {}

Task<> UpdateChecker::checkAndPrompt(QWidget* context) {
    static UpdateChecker checker(UpdateService::instance(), UrlOpener::desktop());
    auto running = checker.run(context);
    co_await std::move(running);
}

Task<> UpdateChecker::run(QWidget* context) {
    QPointer<QWidget> view = context;
    auto checking = service_.check();
    const std::optional<UpdateInfo> offer = co_await std::move(checking);
    // The view may have been destroyed during the request, so it is tested after the wait. The
    // flag is set before the dialog opens, which stops an overlapping run from opening a second
    // one.
    if (!offer || !view || offered_) co_return;
    offered_ = true;
    auto showing = UpdateDialog::show(view, *offer, opener_);
    co_await std::move(showing);
}

}  // namespace md
