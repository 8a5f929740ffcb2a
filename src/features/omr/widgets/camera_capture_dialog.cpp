/*
 * Runs one camera shot as a coroutine: takePhoto starts the camera before showing anything, then
 * builds the preview and shutter, waits for the dialog to close and writes the bytes to disk. A
 * click starts shoot, whose picture goes through keep, which stores it and closes the dialog with
 * accept. The dialog can be destroyed during a wait, so it is held by QPointer and tested after
 * each co_await.
 */
#include "features/omr/widgets/camera_capture_dialog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "features/omr/data/qt_camera_backend.h"
#include "features/omr/providers/scanner_notifier.h"
#include "shared/widgets/dialog_wait.h"

namespace md {

CameraCaptureDialog::CameraCaptureDialog(std::shared_ptr<CameraBackend> cameras, QWidget* parent)
    : QDialog(parent)
    , scanner_(std::make_unique<ScannerNotifier>(std::move(cameras),
                                                 std::make_shared<FileDialogImagePicker>())) {
    setObjectName(QStringLiteral("cameraCaptureDialog"));
    setWindowTitle(QStringLiteral("Take Photo"));
    resize(640, 560);
}

CameraCaptureDialog::~CameraCaptureDialog() = default;

void CameraCaptureDialog::keep(CapturedImage image) {
    picture_ = std::move(image);
    accept();
}

namespace {
// A capture that brings no picture leaves the dialog open, so the user can press the shutter
// again.
Task<> shoot(QPointer<CameraCaptureDialog> dialog) {
    if (!dialog) co_return;
    auto capturing = dialog->scanner().capture();
    const std::optional<CapturedImage> image = co_await std::move(capturing);
    if (dialog && image) dialog->keep(*image);
}
}  // namespace

Task<std::optional<QString>> CameraCaptureDialog::takePhoto(
    QWidget* over, QString folder, std::shared_ptr<CameraBackend> cameras) {
    if (!cameras) cameras = std::make_shared<QtCameraBackend>();
    QPointer<CameraCaptureDialog> dialog = new CameraCaptureDialog(cameras, over);
    // The reference points into the dialog, so after a wait it may be used only once the dialog is
    // known to exist.
    ScannerNotifier& scanner = *dialog->scanner_;
    auto opening = scanner.initialize();
    co_await std::move(opening);
    if (!dialog) co_return std::nullopt;
    // The dialog has not been opened yet, so a camera failure reaches the caller without a window
    // having appeared.
    if (scanner.state().error) {
        const QString error = *scanner.state().error;
        dialog->deleteLater();
        throw AppError(error);
    }
    auto* layout = new QVBoxLayout(dialog);
    QWidget* preview = scanner.state().controller->createPreview(dialog);
    layout->addWidget(preview, 1);
    auto* shutter = new QPushButton(QStringLiteral("Take Photo"), dialog);
    shutter->setObjectName(QStringLiteral("shutter"));
    layout->addWidget(shutter, 0, Qt::AlignHCenter);
    QPointer<CameraCaptureDialog> self = dialog;
    QObject::connect(shutter, &QPushButton::clicked, dialog, [self, shutter] {
        shutter->setEnabled(false);
        fireAndForget(shoot(self), "AddPage");
        // The button is the timer's context object, so the callback is dropped if the dialog and
        // its button are destroyed within the 300 ms.
        QTimer::singleShot(300, shutter, [shutter] { shutter->setEnabled(true); });
    });
    dialog->open();
    auto finished = waitForDialog(dialog.data());
    co_await std::move(finished);
    if (!dialog) co_return std::nullopt;
    // Copied out before the dialog is scheduled for deletion; it is empty when the dialog was
    // closed without a shot.
    const std::optional<CapturedImage> picture = dialog->picture_;
    dialog->scanner_->disposeCamera();
    dialog->deleteLater();
    if (!picture) co_return std::nullopt;
    // The camera's own folder goes with the camera.
    const QString path = QDir(folder).filePath(QStringLiteral("photo.jpg"));
    QFile file(path);
    // A short write counts as a failure too. The name is fixed, so a second photo in the same
    // folder replaces the first.
    if (!file.open(QIODevice::WriteOnly) || file.write(picture->bytes) != picture->bytes.size())
        throw AppError(QStringLiteral("Cannot keep the photo: ") + file.errorString());
    co_return path;
}

}  // namespace md
