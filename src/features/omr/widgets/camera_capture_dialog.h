// "Take Photo" for one page: the camera's preview and a shutter in a small
// dialog. With no camera the failure reaches the caller.
#pragma once
#include <QDialog>
#include <QPointer>
#include <memory>
#include <optional>

#include "core/async.h"
#include "core/errors.h"
#include "features/omr/data/camera_backend.h"
#include "features/omr/data/models/omr_result.h"

namespace md {

class ScannerNotifier;

class CameraCaptureDialog : public QDialog {
public:
    CameraCaptureDialog(std::shared_ptr<CameraBackend> cameras, QWidget* parent = nullptr);
    ~CameraCaptureDialog() override;

    // Writes the picture into `folder` and returns its path; none when the
    // dialog is closed without one. Fails with the camera's error text.
    static Task<std::optional<QString>> takePhoto(QWidget* over, QString folder,
                                                  std::shared_ptr<CameraBackend> cameras = {});

    ScannerNotifier& scanner() { return *scanner_; }
    void keep(CapturedImage image);

private:
    std::unique_ptr<ScannerNotifier> scanner_;
    std::optional<CapturedImage> picture_;
};

}  // namespace md
