/*
 * Keeps the scanner's camera as notifier state: initialize opens one, capture takes stills through
 * it, disposeCamera lets it go, and gallery picking works without it. The notifier can be
 * destroyed while a camera coroutine waits, so these coroutines hold their own copy of the shared
 * disposed_ flag and check it before they touch members again.
 */
#include "features/omr/providers/scanner_notifier.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

#include "core/errors.h"
#include "core/log.h"

namespace md {
namespace {
void logLine(const QString& message) {
    log::write(QStringLiteral("Scanner"), message);
}

QByteArray readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}
}  // namespace

// The controller is doubly optional: an empty argument keeps the present one, while an argument
// holding a null pointer clears it.
ScannerState ScannerState::copyWith(std::optional<std::shared_ptr<CameraController>> c,
                                    std::optional<bool> initialized, std::optional<bool> capturing,
                                    std::optional<QString> e) const {
    ScannerState next;
    next.controller = c ? *c : controller;
    next.isInitialized = initialized.value_or(isInitialized);
    next.isCapturing = capturing.value_or(isCapturing);
    next.error = std::move(e);
    return next;
}

ScannerNotifier::ScannerNotifier(std::shared_ptr<CameraBackend> cameras,
                                 std::shared_ptr<ImagePicker> picker)
    : cameras_(std::move(cameras)), picker_(std::move(picker)) {}

// Waiting coroutines share the flag's memory, which outlives this object, and so learn that it has
// gone.
ScannerNotifier::~ScannerNotifier() {
    *disposed_ = true;
    if (state().controller) state().controller->dispose();
}

Task<> ScannerNotifier::initialize() {
    // Local copies live in the coroutine's frame and stay usable after the notifier is destroyed.
    const auto disposed = disposed_;
    const auto cameras = cameras_;
    setState(ScannerState{});
    // Declared outside the try block so that the handler can release a camera that opened only
    // halfway.
    std::shared_ptr<CameraController> controller;
    try {
        auto listing = cameras->availableCameras();
        const QList<CameraDescription> list = co_await std::move(listing);
        if (*disposed) co_return;
        const std::optional<CameraDescription> chosen = chooseCamera(list);
        if (!chosen) {
            setState(ScannerState{}.copyWith(
                {}, {}, {}, QStringLiteral("No cameras available on this device.")));
            co_return;
        }
        controller = cameras->open(*chosen);
        auto opening = controller->initialize();
        co_await std::move(opening);
        if (*disposed) {
            logLine(QStringLiteral("scanner went away while the camera opened; releasing it"));
            controller->dispose();
            co_return;
        }
        // The controller enters the state only after it has opened, so capture() does not meet one
        // that is still starting.
        setState(state().copyWith(controller, true));
    } catch (const std::exception& e) {
        // Comes before the flag check, because the camera has to be released even when the
        // notifier has gone.
        if (controller) controller->dispose();
        if (*disposed) co_return;
        logLine(QStringLiteral("camera failed: ") + errorText(e));
        setState(
            ScannerState{}.copyWith({}, {}, {}, QStringLiteral("Camera error: ") + errorText(e)));
    }
}

Task<std::optional<CapturedImage>> ScannerNotifier::capture() {
    const auto disposed = disposed_;
    const std::shared_ptr<CameraController> controller = state().controller;
    // One still at a time: a second call during a capture gets nothing. A failed capture returns
    // the same empty value, with its reason only in the log.
    if (!controller || !controller->isInitialized() || state().isCapturing) co_return std::nullopt;
    setState(state().copyWith({}, {}, true));
    std::optional<CapturedImage> image;
    try {
        auto taking = controller->takePicture();
        const QString path = co_await std::move(taking);
        image = CapturedImage{readWhole(path), path};
    } catch (const std::exception& e) {
        logLine(QStringLiteral("capture failed: ") + errorText(e));
        image.reset();
    }
    // Cleared after success and failure alike, otherwise each later capture would be refused.
    if (!*disposed) setState(state().copyWith({}, {}, false));
    co_return image;
}

Task<QList<CapturedImage>> ScannerNotifier::pickMultipleFromGallery() {
    const auto picker = picker_;
    auto picking = picker->pickImages();
    const QStringList paths = co_await std::move(picking);
    QList<CapturedImage> images;
    // Images keep the order of the paths. One unreadable file ends the whole pick, including the
    // images already read.
    for (const QString& path : paths) images.append(CapturedImage{readWhole(path), path});
    co_return images;
}

void ScannerNotifier::disposeCamera() {
    if (const auto controller = state().controller) controller->dispose();
    QPointer<ScannerNotifier> self(this);
    // The camera is released at once, but the state is emptied on a later pass of the event loop,
    // so listeners are not called from inside the caller.
    QTimer::singleShot(0, this, [self] {
        if (self) self->setState(ScannerState{});
    });
}

}  // namespace md
