/*
 * Drives the desktop's cameras through Qt Multimedia and offers a file dialog as another source of
 * pages. The backend lists devices by id and looks that id up again to build a controller, which
 * ties camera, still capture and preview into one capture session. A controller has to be
 * initialized before it takes pictures, and takePicture turns Qt's signals into a single awaited
 * result. Camera failures leave as CameraFailure.
 */
#include "features/omr/data/qt_camera_backend.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>

#include "core/errors.h"
#include "core/log.h"
#include "shared/utils/file_extension.h"

namespace md {
namespace {

// Bounds the wait in initialize(); when it runs out, the camera's state is still checked there.
constexpr std::chrono::milliseconds kStartTimeout{10000};
// Bounds one still, from the accepted request to Qt's saved or failed signal.
constexpr std::chrono::milliseconds kCaptureTimeout{15000};

class CameraFailure : public AppError {
public:
    using AppError::AppError;
};

// Paints the newest frame of the camera's video sink, scaled to cover.
class SinkPreview final : public QWidget {
public:
    explicit SinkPreview(QWidget* parent) : QWidget(parent) {
        // Qt no longer erases the widget before painting, so paintEvent has to fill the whole area
        // itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            frame_ = frame.toImage();
            // update() only schedules a repaint, so frames that arrive before it collapse into the
            // newest one.
            update();
        });
    }
    QVideoSink* sink() { return &sink_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (frame_.isNull()) return;
        // The frame grows until it covers both sides and the overflow is cut evenly. A 1920x1080
        // frame in a 400x400 widget becomes 711x400 and starts at x = (400 - 711) / 2 = -155.
        const QSize scaled = frame_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2,
                           scaled.width(), scaled.height());
        p.drawImage(target, frame_);
    }

private:
    QVideoSink sink_;
    QImage frame_;
};

class QtCameraController final : public CameraController {
public:
    explicit QtCameraController(const QCameraDevice& device) : camera_(device) {
        session_.setCamera(&camera_);
        session_.setImageCapture(&capture_);
        capture_.setFileFormat(QImageCapture::JPEG);
        capture_.setQuality(QImageCapture::HighQuality);
        // The highest still resolution the camera offers.
        QSize best;
        // An empty list leaves best invalid, and the capture then keeps its default resolution.
        // Among sizes of equal area the first one stays.
        for (const QSize& s : device.photoResolutions())
            if (s.width() * s.height() > best.width() * best.height()) best = s;
        if (best.isValid()) capture_.setResolution(best);
        folder_.emplace();
    }
    ~QtCameraController() override { dispose(); }

    Task<> initialize() override {
        if (!folder_ || !folder_->isValid())
            throw CameraFailure(QStringLiteral("no private folder for the pictures"));
        camera_.start();
        // The signal comes only on a change, so waiting on a camera that is ready already could
        // last until the timeout.
        if (!capture_.isReadyForCapture()) {
            auto ready = qCoro(&capture_, &QImageCapture::readyForCaptureChanged, kStartTimeout);
            co_await std::move(ready);
        }
        // Signal and timeout both lead here, so the camera's own state decides. Its error is
        // looked at first because it says more than the general text below.
        if (camera_.error() != QCamera::NoError) throw CameraFailure(camera_.errorString());
        if (!capture_.isReadyForCapture())
            throw CameraFailure(QStringLiteral("the camera did not start"));
        initialized_ = true;
    }
    bool isInitialized() const override { return initialized_ && camera_.isActive(); }

    Task<QString> takePicture() override {
        // The number rises with each attempt, failed ones included, so no name is used twice:
        // still_1.jpg, then still_2.jpg.
        const QString target = folder_->filePath(QStringLiteral("still_%1.jpg").arg(++stills_));
        const int id = capture_.captureToFile(target);
        if (id < 0) throw CameraFailure(capture_.errorString());
        std::optional<QString> saved;
        std::optional<QString> failed;
        // Declared after the two results that the handlers write by reference, so it is destroyed
        // first and cuts the connections while they still exist.
        QObject scope;
        QObject::connect(&capture_, &QImageCapture::imageSaved, &scope,
                         [&](int got, const QString& file) {
                             // Both signals carry the request's id; those of another still are
                             // ignored.
                             if (got == id) saved = file;
                         });
        QObject::connect(&capture_, &QImageCapture::errorOccurred, &scope,
                         [&](int got, QImageCapture::Error, const QString& text) {
                             if (got == id) failed = text;
                         });
        QTimer timeout;
        timeout.setSingleShot(true);
        timeout.start(kCaptureTimeout);
        // Each short wait hands control back to the event loop, without which neither the capture
        // signals nor the timer could arrive.
        while (!saved && !failed && timeout.isActive()) {
            auto tick = delay(20);
            co_await std::move(tick);
        }
        if (failed) throw CameraFailure(*failed);
        if (!saved) throw CameraFailure(QStringLiteral("the picture was not saved in time"));
        co_return QString(*saved);
    }

    // The body runs once, so the destructor may follow an explicit call. The stills stay on disk
    // until the controller itself is destroyed.
    void dispose() override {
        if (disposed_) return;
        disposed_ = true;
        initialized_ = false;
        camera_.stop();
    }

    QWidget* createPreview(QWidget* parent) override {
        auto* preview = new SinkPreview(parent);
        // The sink belongs to the widget, and the session feeds one sink at a time, so a newer
        // preview takes the frames from an older one.
        session_.setVideoSink(preview->sink());
        return preview;
    }

private:
    // Members are destroyed in reverse order: the session goes before the capture and the camera
    // it refers to.
    QCamera camera_;
    QImageCapture capture_;
    QMediaCaptureSession session_;
    std::optional<QTemporaryDir> folder_;
    int stills_ = 0;
    bool initialized_ = false;
    bool disposed_ = false;
};

LensDirection lensOf(QCameraDevice::Position position) {
    switch (position) {
        case QCameraDevice::BackFace:
            return LensDirection::back;
        case QCameraDevice::FrontFace:
            return LensDirection::front;
        // A device that does not state its position counts as external.
        default:
            return LensDirection::external;
    }
}

}  // namespace

// The id is turned into text the same way here and in open(), which compares the two strings.
Task<QList<CameraDescription>> QtCameraBackend::availableCameras() {
    QList<CameraDescription> cameras;
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        cameras.append(CameraDescription{QString::fromLatin1(device.id()), device.description(),
                                         lensOf(device.position())});
    co_return cameras;
}

// Lists the devices anew, so a camera unplugged since the listing ends in the exception below.
std::shared_ptr<CameraController> QtCameraBackend::open(const CameraDescription& camera) {
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        if (QString::fromLatin1(device.id()) == camera.id)
            return std::make_shared<QtCameraController>(device);
    throw CameraFailure(QStringLiteral("the camera %1 is gone").arg(camera.name));
}

QString pagePickerFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

// The dialog blocks in its own event loop until it closes; cancelling gives an empty list.
Task<QStringList> FileDialogImagePicker::pickImages() {
    co_return QFileDialog::getOpenFileNames(
        nullptr, QStringLiteral("Choose Pages"), pagePickerFolder(),
        fileDialogFilters(FileGroup::image).join(QStringLiteral(";;")));
}

}  // namespace md
