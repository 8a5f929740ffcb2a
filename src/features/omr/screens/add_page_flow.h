// One more page for the open score, from the viewer: pick or photograph it,
// crop it, preprocess it and hand it to the holder's appendPage. The dialogs
// and the pickers come in as functions so the steps can be driven in tests.
#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/async.h"
#include "features/omr/data/page_crop.h"

class QWidget;

namespace md {

class OmrNotifier;

enum class PageSource { camera, gallery };
QString pageSourceName(PageSource source);

struct AddPageSteps {
    // One image at full size (a photo is written into `folder`); none when
    // the user cancels.
    std::function<Task<std::optional<QString>>(PageSource, QString folder)> pickImage;
    std::shared_ptr<ImageCropper> cropper;
    std::function<Task<QByteArray>(QByteArray)> preprocess;
    // Whether the page view is still in the window.
    std::function<bool()> mounted;
    std::function<void()> showPreparing;
    std::function<void()> closePreparing;
    std::function<void(QString message)> showError;
    // A failure after the view left the window (red snack bar on the window).
    std::function<void(QString message)> showWindowFailure;
    OmrNotifier* holder = nullptr;
};

// Never fails towards its caller; every failure is logged and shown.
Task<> processNewPage(PageSource source, AddPageSteps steps);

// The sheet: "Add Next Page" with "Take Photo" and "Choose from Gallery".
// The real steps over `view`: file dialog, camera dialog, crop dialog.
void openAddPageSheet(QWidget* view);
// The sheet with the steps a chosen row runs.
void openAddPageSheet(QWidget* view, AddPageSteps steps);
AddPageSteps defaultAddPageSteps(QWidget* view);

}  // namespace md
