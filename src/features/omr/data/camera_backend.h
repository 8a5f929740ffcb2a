// The camera and the photo library as the scanner needs them. The desktop
// has one real backend over Qt Multimedia; tests script their own.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "core/async.h"

class QWidget;

namespace md {

enum class LensDirection { front, back, external };

struct CameraDescription {
    QString id;
    QString name;
    LensDirection lens = LensDirection::external;
    bool operator==(const CameraDescription&) const = default;
};

// One opened camera: high resolution, no audio, JPEG stills.
class CameraController {
public:
    virtual ~CameraController() = default;
    virtual Task<> initialize() = 0;
    virtual bool isInitialized() const = 0;
    // The path of the JPEG file the still was written to.
    virtual Task<QString> takePicture() = 0;
    // Releases the device; returns at once.
    virtual void dispose() = 0;
    // A live preview of this camera, owned by the parent.
    virtual QWidget* createPreview(QWidget* parent) = 0;
};

class CameraBackend {
public:
    virtual ~CameraBackend() = default;
    virtual Task<QList<CameraDescription>> availableCameras() = 0;
    virtual std::shared_ptr<CameraController> open(const CameraDescription& camera) = 0;
};

// Several image files at once; an empty list when the user picks nothing.
class ImagePicker {
public:
    virtual ~ImagePicker() = default;
    virtual Task<QStringList> pickImages() = 0;
};

// The first back-facing camera, else the first one listed.
std::optional<CameraDescription> chooseCamera(const QList<CameraDescription>& cameras);

}  // namespace md
