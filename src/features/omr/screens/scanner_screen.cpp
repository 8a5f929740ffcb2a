/*
 * Collects score pages from the camera or from image files, shows them as thumbnails and hands
 * them to the recognition. scanner_ holds the camera state, and its change signal refreshes the
 * camera area and the buttons. The capture and gallery flows both prepare images under an overlay
 * and append them to pages_, from which the strip is then rebuilt. They are coroutines that can
 * outlive the screen, so each keeps a copy of alive_ and tests it after a wait before it touches a
 * member again. Generating starts the recognition and moves on to the processing route.
 */
#include "features/omr/screens/scanner_screen.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/log.h"
#include "core/theme/app_colors.h"
#include "features/omr/data/qt_camera_backend.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/omr/providers/scanner_notifier.h"
#include "features/omr/widgets/camera_frame_guide.h"
#include "features/omr/widgets/capture_controls.h"
#include "features/omr/widgets/crop_dialog.h"
#include "features/omr/widgets/full_screen_image_page.h"
#include "network/server_warm_up.h"
#include "routing/app_router.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/spinner.h"

namespace md {
namespace {

const QString kAlignHint = QStringLiteral("Align sheet music within the frame");
const QString kBusyHint = QStringLiteral("Processing…");

void logLine(const QString& text) {
    log::write(QStringLiteral("Scanner"), text);
}

QWidget* thumbnail(const CapturedImage& page, int index, QWidget* parent,
                   std::function<void()> onOpen, std::function<void()> onRemove) {
    auto* item = new QWidget(parent);
    item->setObjectName(QStringLiteral("page %1").arg(index + 1));
    item->setFixedSize(76, 108);
    auto* image = new QLabel(item);
    image->setGeometry(0, 6, 70, 96);
    QPixmap pixmap;
    pixmap.loadFromData(page.bytes);
    // The image is scaled to cover 70 x 96 and the overhang is cut off at the right or the bottom.
    // A page of 700 x 1400 becomes 70 x 140, of which the top 96 rows are kept.
    image->setPixmap(pixmap.scaled(70, 96, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                         .copy(0, 0, 70, 96));
    image->setStyleSheet(QStringLiteral("border:1px solid %1;border-radius:6px")
                             .arg(QColor::fromRgba(AppColors::gold).name()));
    auto* label = new QLabel(QStringLiteral("Page %1").arg(index + 1), item);
    label->setObjectName(QStringLiteral("pageLabel"));
    label->setGeometry(0, 82, 70, 20);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color:white;background:rgba(0,0,0,0.55);font-size:11px"));
    // Thumbnail and label open the page; the badge above them removes it.
    auto* open = new QPushButton(item);
    open->setObjectName(QStringLiteral("openPage"));
    open->setGeometry(0, 6, 70, 96);
    open->setFlat(true);
    open->setCursor(Qt::PointingHandCursor);
    open->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:0}"));
    // item is the context of the connection, so the callback goes away together with the
    // thumbnail.
    QObject::connect(open, &QPushButton::clicked, item, std::move(onOpen));
    // Created after the open button and therefore stacked above it. The two overlap in x 58..69
    // and y 6..17, where a click has to remove the page and not open it.
    auto* badge = new QPushButton(QStringLiteral("✕"), item);
    badge->setObjectName(QStringLiteral("remove"));
    badge->setGeometry(58, 0, 18, 18);
    badge->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border-radius:9px;"
                                        "font-size:10px;border:0}")
                             .arg(QColor::fromRgba(AppColors::red).name()));
    QObject::connect(badge, &QPushButton::clicked, item, std::move(onRemove));
    return item;
}

}  // namespace

// prepare and startRecognition are not set here, since the constructor fills them in when they are
// empty.
ScannerScreenDeps ScannerScreenDeps::desktop() {
    ScannerScreenDeps deps;
    deps.cameras = std::make_shared<QtCameraBackend>();
    deps.picker = std::make_shared<FileDialogImagePicker>();
    deps.cropper = std::make_shared<DialogImageCropper>();
    deps.warmUp = [] { fireAndForget(warmUpServer(QStringLiteral("Scanner")), "Scanner"); };
    return deps;
}

ScannerScreen::ScannerScreen(ScannerScreenDeps deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("ScannerScreen"));
    // Only empty functions get a default, so a caller can replace the image preparation or the
    // recognition without a dialog or a server being involved.
    if (!deps_.prepare)
        deps_.prepare = [](CapturedImage image, ImageCropper& cropper) {
            return cropAndPreprocess(std::move(image), cropper);
        };
    if (!deps_.startRecognition)
        deps_.startRecognition = [](QList<CapturedImage> pages) {
            fireAndForget(OmrNotifier::instance().processMultiple(std::move(pages)), "OmrNotifier");
        };
    scanner_ = std::make_unique<ScannerNotifier>(deps_.cameras, deps_.picker);

    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(8, 8, 8, 8);
    auto* back = new QPushButton(QStringLiteral("←"), this);
    back_ = back;
    back->setObjectName(QStringLiteral("back"));
    back->setFlat(true);
    back->setStyleSheet(QStringLiteral("color:white;font-size:20px;border:0"));
    connect(back, &QPushButton::clicked, this, [] {
        // When no route lies below this one, going back would lead nowhere, so the library takes
        // its place.
        if (AppRouter::instance().canPop())
            AppRouter::instance().pop();
        else
            AppRouter::instance().pushReplacementNamed(QStringLiteral("/library"));
    });
    auto* title = new QLabel(QStringLiteral("Scan Score"), this);
    title->setStyleSheet(QStringLiteral("color:white;font-size:18px;font-weight:600"));
    top->addWidget(back);
    top->addWidget(title, 1);
    column->addLayout(top);

    cameraArea_ = new QWidget(this);
    cameraStack_ = new QStackedLayout(cameraArea_);
    // This blank page has index 0, which showCameraArea selects when there is neither an error nor
    // an open camera.
    cameraStack_->addWidget(new QWidget(cameraArea_));  // empty
    messageView_ = new QWidget(cameraArea_);
    auto* message = new QVBoxLayout(messageView_);
    message->addStretch(1);
    messageIcon_ = new QLabel(QStringLiteral("⚠"), messageView_);
    messageIcon_->setAlignment(Qt::AlignCenter);
    messageIcon_->setStyleSheet(QStringLiteral("color:white;font-size:56px"));
    messageText_ = new QLabel(messageView_);
    messageText_->setObjectName(QStringLiteral("cameraMessage"));
    messageText_->setAlignment(Qt::AlignCenter);
    messageText_->setWordWrap(true);
    messageText_->setStyleSheet(QStringLiteral("color:white;font-size:15px"));
    auto* retry = new QPushButton(QStringLiteral("Retry"), messageView_);
    retry->setObjectName(QStringLiteral("retry"));
    connect(retry, &QPushButton::clicked, this,
            [this] { fireAndForget(_requestPermissionAndInit(), "Scanner"); });
    message->addWidget(messageIcon_);
    message->addWidget(messageText_);
    message->addWidget(retry, 0, Qt::AlignHCenter);
    message->addStretch(1);
    cameraStack_->addWidget(messageView_);
    previewHolder_ = new QWidget(cameraArea_);
    auto* holderLayout = new QStackedLayout(previewHolder_);
    // StackAll keeps all children visible at once, which lets the guide lie over the live preview.
    // The default mode would show just one of them.
    holderLayout->setStackingMode(QStackedLayout::StackAll);
    guide_ = new CameraFrameGuide(kAlignHint, previewHolder_);
    holderLayout->addWidget(guide_);
    cameraStack_->addWidget(previewHolder_);
    column->addWidget(cameraArea_, 1);

    strip_ = new QWidget(this);
    strip_->setObjectName(QStringLiteral("pageStrip"));
    strip_->setFixedHeight(120);
    stripRow_ = new QHBoxLayout(strip_);
    stripRow_->setContentsMargins(16, 6, 16, 6);
    stripRow_->setSpacing(12);
    column->addWidget(strip_);
    strip_->hide();

    controls_ = new CaptureControls([this] { _onCapture(); }, [this] { _onGallery(); },
                                    [this] { _onGenerate(); }, this);
    column->addWidget(controls_);

    // The overlay belongs to no layout, so it can cover the other widgets; placeOverlay has to set
    // its geometry by hand.
    overlay_ = new QWidget(this);
    overlay_->setObjectName(QStringLiteral("processingOverlay"));
    overlay_->setStyleSheet(QStringLiteral("#processingOverlay{background:rgba(0,0,0,0.6)}"));
    auto* overlayLayout = new QVBoxLayout(overlay_);
    auto* panel = new QWidget(overlay_);
    panel->setObjectName(QStringLiteral("processingPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#processingPanel{background:#0A1422;border-radius:12px;}"));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(24, 20, 24, 18);
    panelLayout->setSpacing(12);
    spinner_ = new Spinner(32, QColor(0xF3, 0xC9, 0x69), panel);
    panelLayout->addWidget(spinner_, 0, Qt::AlignHCenter);
    auto* text = new QLabel(QStringLiteral("Processing image…"), panel);
    text->setStyleSheet(QStringLiteral("color:white;background:transparent;font-size:15px"));
    panelLayout->addWidget(text, 0, Qt::AlignHCenter);
    overlayLayout->addWidget(panel, 0, Qt::AlignCenter);
    overlay_->hide();

    // Connected after all widgets exist, because the handler uses guide_, the camera stack and
    // controls_.
    connect(scanner_.get(), &NotifierBase::changed, this, [this] { onScannerChanged(); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState s) { onApplicationState(s); });
    // Started only once the signal is connected, so changes made while the camera opens reach the
    // screen.
    fireAndForget(_requestPermissionAndInit(), "Scanner");
    if (deps_.warmUp) deps_.warmUp();
    showCameraArea();
}

ScannerScreen::~ScannerScreen() {
    *alive_ = false;
    disconnect(qGuiApp, nullptr, this, nullptr);
    // The camera is released while the child widgets still exist, so a change signalled from here
    // would still find them.
    scanner_->disposeCamera();
}

Task<> ScannerScreen::_requestPermissionAndInit() {
    // The desktop asks for no camera permission: it always counts as granted.
    const auto alive = alive_;
    auto opening = scanner_->initialize();
    co_await std::move(opening);
    Q_UNUSED(alive);
}

void ScannerScreen::onApplicationState(Qt::ApplicationState state) {
    // Losing the focus releases the camera, and regaining it opens the camera again. The
    // controller test keeps one that is already open from being initialised twice. Other
    // application states change nothing.
    if (state == Qt::ApplicationInactive)
        scanner_->disposeCamera();
    else if (state == Qt::ApplicationActive && !scanner_->state().controller)
        fireAndForget(_requestPermissionAndInit(), "Scanner");
}

void ScannerScreen::onScannerChanged() {
    showCameraArea();
    // The buttons count as busy during the capture itself and also while the image is prepared
    // afterwards, when isCapturing alone need not be set.
    controls_->setState(scanner_->state().isCapturing || processing_, int(pages_.size()));
}

void ScannerScreen::showCameraArea() {
    const ScannerState& s = scanner_->state();
    guide_->setHint(s.isCapturing ? kBusyHint : kAlignHint);
    // An error takes precedence over an open camera. The preview stays built behind the message
    // and can be shown again if the same controller carries on.
    if (s.error) {
        messageText_->setText(*s.error);
        cameraStack_->setCurrentWidget(messageView_);
        return;
    }
    if (s.isInitialized && s.controller) {
        // This runs on every scanner change, so the preview is rebuilt only when the controller is
        // a different one.
        if (shownController_ != s.controller.get()) {
            delete preview_.data();
            preview_ = s.controller->createPreview(previewHolder_);
            static_cast<QStackedLayout*>(previewHolder_->layout())->addWidget(preview_);
            // The guide has to stay above the preview that was just added, or the frame and its
            // hint would be covered.
            guide_->raise();
            shownController_ = s.controller.get();
        }
        cameraStack_->setCurrentWidget(previewHolder_);
        return;
    }
    // Forgetting the controller matters as much as deleting the preview: a later controller could
    // be created at the same address and would then be taken for the one already shown.
    delete preview_.data();
    shownController_ = nullptr;
    cameraStack_->setCurrentIndex(0);
}

void ScannerScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlay();
}

// Below the top bar: the way back stays open while a page is prepared.
void ScannerScreen::placeOverlay() {
    // QRect's bottom() is y + height - 1, so 9 more adds that pixel and the bar's lower margin of
    // 8. A button at y 8 with height 32 has its bottom at 39, and the overlay starts at 48.
    const int top = back_->geometry().bottom() + 9;
    overlay_->setGeometry(0, top, width(), std::max(0, height() - top));
}

void ScannerScreen::setProcessing(bool on) {
    // Set before setState is called below, which reads it to decide whether the buttons are busy.
    processing_ = on;
    placeOverlay();
    overlay_->setVisible(on);
    if (on) overlay_->raise();
    controls_->setState(scanner_->state().isCapturing || processing_, int(pages_.size()));
}

void ScannerScreen::reportFailure(const QString& text) {
    logLine(QStringLiteral("page not added: ") + text);
    SnackBar::show(this, text, SnackKind::failure);
}

Task<CapturedImage> ScannerScreen::_cropImage(CapturedImage image) {
    auto preparing = deps_.prepare(std::move(image), *deps_.cropper);
    co_return co_await std::move(preparing);
}

void ScannerScreen::_onCapture() {
    fireAndForget(captureFlow(), "Scanner");
}
void ScannerScreen::_onGallery() {
    fireAndForget(galleryFlow(), "Scanner");
}

Task<> ScannerScreen::captureFlow() {
    const auto alive = alive_;
    auto capturing = scanner_->capture();
    const std::optional<CapturedImage> image = co_await std::move(capturing);
    // No image means there is nothing to add, so the flow ends before the overlay is ever shown.
    if (!image || !*alive) co_return;
    setProcessing(true);
    // Returns to the event loop for a moment, so the overlay can be painted before the preparation
    // begins.
    auto pause = delay(100);
    co_await std::move(pause);
    if (!*alive) co_return;
    try {
        auto cropping = _cropImage(*image);
        const CapturedImage page = co_await std::move(cropping);
        if (!*alive) co_return;
        // Appended before the overlay goes, so setProcessing already passes the new page count to
        // the controls.
        pages_.append(page);
        setProcessing(false);
        _buildPreviewList();
    } catch (const std::exception& e) {
        if (!*alive) co_return;
        setProcessing(false);
        reportFailure(errorText(e));
    }
}

Task<> ScannerScreen::galleryFlow() {
    const auto alive = alive_;
    auto picking = scanner_->pickMultipleFromGallery();
    const QList<CapturedImage> picked = co_await std::move(picking);
    if (picked.isEmpty() || !*alive) co_return;
    setProcessing(true);
    auto pause = delay(100);
    co_await std::move(pause);
    // Prepared images gather here and join pages_ together, in the order they were picked. If the
    // third of five fails, the first two are not added either.
    QList<CapturedImage> kept;
    try {
        for (const CapturedImage& image : picked) {
            // Tested before each image, because the screen may have gone during the previous crop
            // or pause, and _cropImage uses its members.
            if (!*alive) co_return;
            auto cropping = _cropImage(image);
            const CapturedImage page = co_await std::move(cropping);
            kept.append(page);
            // The short pause lets the event loop handle painting and input between two images.
            auto gap = delay(50);
            co_await std::move(gap);
        }
        if (!*alive) co_return;
        pages_.append(kept);
        setProcessing(false);
        _buildPreviewList();
    } catch (const std::exception& e) {
        if (!*alive) co_return;
        setProcessing(false);
        reportFailure(errorText(e));
    }
}

void ScannerScreen::_onGenerate() {
    if (pages_.isEmpty()) return;
    // The recognition is started before the route changes, so the processing screen opens onto a
    // run that has already been requested.
    deps_.startRecognition(pages_);
    AppRouter::instance().pushReplacementNamed(QStringLiteral("/processing"));
}

void ScannerScreen::removePage(int index) {
    // The badge's removal is delayed, so the index is checked against the list as it is when the
    // call finally runs.
    if (index < 0 || index >= pages_.size()) return;
    pages_.removeAt(index);
    _buildPreviewList();
}

void ScannerScreen::_openFullScreen(int index) {
    if (index < 0 || index >= pages_.size()) return;
    auto* page = new FullScreenImagePage(pages_[index].bytes, index + 1);
    // Nothing waits for the page: it only closes.
    Task<QVariant> push =
        AppRouter::instance().pushPage(page, QStringLiteral("Page %1").arg(index + 1));
    Q_UNUSED(push);
}

void ScannerScreen::_buildPreviewList() {
    // The closing stretch is an item without a widget; its widget() is null, and deleting null
    // does nothing.
    while (QLayoutItem* item = stripRow_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Each thumbnail keeps its index, so the strip is rebuilt whole: once page 2 of 3 is removed,
    // the former third has index 1 and reads "Page 2". The badge removes its page through a zero
    // timer, because the rebuild deletes that very badge, which must not happen while its click is
    // still being handled.
    for (int i = 0; i < pages_.size(); ++i)
        stripRow_->addWidget(thumbnail(
            pages_[i], i, strip_, [this, i] { _openFullScreen(i); },
            [this, i] { QTimer::singleShot(0, this, [this, i] { removePage(i); }); }));
    // Takes up the spare width, so a few thumbnails stay together at the start of the row.
    stripRow_->addStretch(1);
    strip_->setVisible(!pages_.isEmpty());
    controls_->setState(scanner_->state().isCapturing || processing_, int(pages_.size()));
}

}  // namespace md
