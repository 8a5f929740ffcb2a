// The modal offer of a newer build. A forced offer has no "Later" and no way
// to close it (Escape and the window's close button are refused).
#pragma once
#include <QDialog>
#include <memory>

#include "core/async.h"
#include "features/update/update_info.h"
#include "features/update/url_opener.h"

namespace md {

class UpdateDialog final : public QDialog {
    Q_OBJECT
public:
    UpdateDialog(UpdateInfo info, std::shared_ptr<UrlOpener> opener, QWidget* parent);

    // Opens the dialog over the context's window; completes when it closes
    // (or when the context goes away).
    static Task<> show(QWidget* context, UpdateInfo info, std::shared_ptr<UrlOpener> opener);

    static QString messageFor(const QString& version);
    bool isForced() const { return info_.forced; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void updateNow();

    UpdateInfo info_;
    std::shared_ptr<UrlOpener> opener_;
};

}  // namespace md
