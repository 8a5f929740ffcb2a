// "/scan": photograph or pick pages, crop each one, review them in a strip
// and hand them to recognition with "Generate ".
#pragma once
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "features/omr/data/camera_backend.h"
#include "features/omr/data/models/omr_result.h"
#include "features/omr/data/page_crop.h"

class QLabel;
class QHBoxLayout;
class QStackedLayout;

namespace md {

class CameraFrameGuide;
class CaptureControls;
class ScannerNotifier;
class Spinner;

struct ScannerScreenDeps {
    std::shared_ptr<CameraBackend> cameras;
    std::shared_ptr<ImagePicker> picker;
    std::shared_ptr<ImageCropper> cropper;
    // Crops and preprocesses one page; null: cropAndPreprocess.
    std::function<Task<CapturedImage>(CapturedImage, ImageCropper&)> prepare;
    // Hands the pages to recognition; null: OmrNotifier::processMultiple.
    std::function<void(QList<CapturedImage>)> startRecognition;
    // Sent without waiting when the screen starts; failures are ignored.
    std::function<void()> warmUp;
    // The real camera, file dialog, crop dialog and server.
    static ScannerScreenDeps desktop();
};

class ScannerScreen : public QWidget {
public:
    explicit ScannerScreen(ScannerScreenDeps deps, QWidget* parent = nullptr);
    ~ScannerScreen() override;

    const QList<CapturedImage>& pages() const { return pages_; }
    bool isProcessing() const { return processing_; }
    // The busy overlay (dimmed, a spinner and "Processing image…").
    QWidget* processingOverlay() const { return overlay_; }
    Spinner* processingSpinner() const { return spinner_; }
    ScannerNotifier& scanner() { return *scanner_; }
    CaptureControls* controls() const { return controls_; }

    void _onCapture();
    void _onGallery();
    void _onGenerate();
    void removePage(int index);
    // Pushes the page shown whole over the scanner.
    void _openFullScreen(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Task<> _requestPermissionAndInit();
    Task<> captureFlow();
    Task<> galleryFlow();
    Task<CapturedImage> _cropImage(CapturedImage image);
    void onScannerChanged();
    void onApplicationState(Qt::ApplicationState state);
    void setProcessing(bool on);
    void placeOverlay();
    void _buildPreviewList();
    void showCameraArea();
    void reportFailure(const QString& text);

    ScannerScreenDeps deps_;
    std::unique_ptr<ScannerNotifier> scanner_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QList<CapturedImage> pages_;
    bool processing_ = false;
    QWidget* cameraArea_ = nullptr;
    QStackedLayout* cameraStack_ = nullptr;
    QWidget* messageView_ = nullptr;
    QLabel* messageIcon_ = nullptr;
    QLabel* messageText_ = nullptr;
    QWidget* previewHolder_ = nullptr;
    QPointer<QWidget> preview_;
    CameraFrameGuide* guide_ = nullptr;
    QWidget* strip_ = nullptr;
    QHBoxLayout* stripRow_ = nullptr;
    CaptureControls* controls_ = nullptr;
    QWidget* overlay_ = nullptr;
    Spinner* spinner_ = nullptr;
    QWidget* back_ = nullptr;
    const void* shownController_ = nullptr;
};

}  // namespace md
