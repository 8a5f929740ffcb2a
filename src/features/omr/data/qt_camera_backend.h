// The desktop's cameras through Qt Multimedia. Stills are written as JPEG
// files into a private temporary folder that lives as long as the camera.
#pragma once
#include "features/omr/data/camera_backend.h"

namespace md {

class QtCameraBackend final : public CameraBackend {
public:
    Task<QList<CameraDescription>> availableCameras() override;
    std::shared_ptr<CameraController> open(const CameraDescription& camera) override;
};

// Where the page pickers open: the user's pictures folder, or the home folder
// while there is none (a file dialog offers a missing folder as a file name).
QString pagePickerFolder();

// QFileDialog over the user's pictures folder, image files only.
class FileDialogImagePicker final : public ImagePicker {
public:
    Task<QStringList> pickImages() override;
};

}  // namespace md
