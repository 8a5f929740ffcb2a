// The start-up update check: runs the check once and offers the update over
// the given view, at most once per run and only while that view exists.
#pragma once
#include <QWidget>
#include <memory>

#include "core/async.h"
#include "features/update/update_service.h"
#include "features/update/url_opener.h"

namespace md {

class UpdateChecker {
public:
    UpdateChecker(UpdateService& service, std::shared_ptr<UrlOpener> opener);

    // The process-wide check (UpdateService::instance, the desktop opener).
    // Completes when the offer closes; a forced offer never closes.
    static Task<> checkAndPrompt(QWidget* context);

    Task<> run(QWidget* context);

private:
    UpdateService& service_;
    std::shared_ptr<UrlOpener> opener_;
    bool offered_ = false;
};

}  // namespace md
