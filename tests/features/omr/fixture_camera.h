// Scripted cameras for the scanner: a list of cameras, a still that is a
// fixture JPEG written to a folder of the test, and failures on demand.
#pragma once
#include <QDir>
#include <QFile>
#include <QLabel>

#include "core/errors.h"
#include "features/omr/data/camera_backend.h"

namespace md::test {

// Replaces the device's cameras and the picture picker by scripted ones with short delays and
// switches for failure. The backend makes a controller for each open() and copies its still path,
// delay and failInit into it at that moment, so later changes reach only cameras opened
// afterwards. It also keeps the controllers in opened, where a test can make one fail or read its
// counts.
class FixtureController final : public CameraController {
public:
    FixtureController(CameraDescription camera, QString stillPath, int initDelayMs)
        : camera(std::move(camera)), stillPath_(std::move(stillPath)), initDelayMs_(initDelayMs) {}

    Task<> initialize() override {
        auto waiting = delay(initDelayMs_);
        co_await std::move(waiting);
        if (failInit) throw AppError(QStringLiteral("device busy"));
        initialized_ = true;
    }
    // Disposal wins even when it comes while initialize() is still waiting and initialized_ is set
    // afterwards.
    bool isInitialized() const override { return initialized_ && !disposed; }
    Task<QString> takePicture() override {
        // Counted before the wait and the failure, so failed attempts are included.
        ++pictures;
        auto waiting = delay(20);
        co_await std::move(waiting);
        if (failCapture) throw AppError(QStringLiteral("shutter jammed"));
        co_return QString(stillPath_);
    }
    // The flag alone could not show a second disposal, so the calls are counted as well.
    void dispose() override { ++disposals, disposed = true; }
    QWidget* createPreview(QWidget* parent) override {
        auto* label = new QLabel(QStringLiteral("camera %1").arg(camera.name), parent);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("background:#35506b;color:white"));
        return label;
    }

    CameraDescription camera;
    bool failInit = false;
    bool failCapture = false;
    bool disposed = false;
    int disposals = 0;
    int pictures = 0;

private:
    QString stillPath_;
    int initDelayMs_;
    bool initialized_ = false;
};

class FixtureCameraBackend final : public CameraBackend {
public:
    QList<CameraDescription> cameras;
    QString stillPath;
    int initDelayMs = 5;
    bool failInit = false;
    std::optional<QString> listingFailure;
    std::vector<std::shared_ptr<FixtureController>> opened;

    Task<QList<CameraDescription>> availableCameras() override {
        // Thrown inside a coroutine, so the failure reaches whoever awaits the list.
        if (listingFailure) throw AppError(*listingFailure);
        co_return QList<CameraDescription>(cameras);
    }
    std::shared_ptr<CameraController> open(const CameraDescription& camera) override {
        auto c = std::make_shared<FixtureController>(camera, stillPath, initDelayMs);
        c->failInit = failInit;
        opened.push_back(c);
        return c;
    }
};

class FixturePicker final : public ImagePicker {
public:
    QStringList paths;
    int calls = 0;
    Task<QStringList> pickImages() override {
        ++calls;
        co_return QStringList(paths);
    }
};

}  // namespace md::test
