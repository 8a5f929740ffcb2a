// The scanner's camera: opening it, still pictures and picking images.
#pragma once
#include <QList>
#include <memory>
#include <optional>

#include "core/async.h"
#include "core/notifier.h"
#include "features/omr/data/camera_backend.h"
#include "features/omr/data/models/omr_result.h"

namespace md {

struct ScannerState {
    std::shared_ptr<CameraController> controller;
    bool isInitialized = false;
    bool isCapturing = false;
    std::optional<QString> error;
    bool operator==(const ScannerState&) const = default;

    // The error is dropped unless given again.
    ScannerState copyWith(std::optional<std::shared_ptr<CameraController>> controller = {},
                          std::optional<bool> isInitialized = {},
                          std::optional<bool> isCapturing = {},
                          std::optional<QString> error = {}) const;
};

class ScannerNotifier : public Notifier<ScannerState> {
public:
    ScannerNotifier(std::shared_ptr<CameraBackend> cameras, std::shared_ptr<ImagePicker> picker);
    // Disposal: a running initialisation drops its camera; the held one goes.
    ~ScannerNotifier() override;

    Task<> initialize();
    Task<std::optional<CapturedImage>> capture();
    // Reading a picked file that fails reaches the caller.
    Task<QList<CapturedImage>> pickMultipleFromGallery();
    void disposeCamera();

private:
    std::shared_ptr<CameraBackend> cameras_;
    std::shared_ptr<ImagePicker> picker_;
    std::shared_ptr<bool> disposed_ = std::make_shared<bool>(false);
};

}  // namespace md
