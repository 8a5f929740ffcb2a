/*
 * Adds a page to the open score: a bottom sheet asks for camera or gallery, then processNewPage
 * picks, crops and preprocesses the image and hands it to the score holder. What the flow shows or
 * asks goes through AddPageSteps, which defaultAddPageSteps fills with the real dialogs. The view
 * can vanish during a wait, so the flow asks steps.mounted() before it goes on with the screen,
 * and the default steps hold guarded pointers. Failures end in processNewPage, which picks where
 * to show them.
 */
#include "features/omr/screens/add_page_flow.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/log.h"
#include "core/theme/app_colors.h"
#include "features/omr/data/qt_camera_backend.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/omr/widgets/camera_capture_dialog.h"
#include "features/omr/widgets/crop_dialog.h"
#include "features/omr/widgets/message_dialog.h"
#include "shared/utils/adaptive_sheet.h"
#include "shared/utils/file_extension.h"
#include "shared/utils/page_image_preprocess.h"
#include "shared/utils/scratch_folders.h"
#include "shared/widgets/dialog_window.h"
#include "shared/widgets/snack_bar.h"

namespace md {
namespace {

void line(const QString& text) {
    log::writeRaw(QStringLiteral("[AddPage] ") + text);
}

// The two checks of the holder fail as plain exceptions.
class PlainException : public AppError {
public:
    explicit PlainException(const QString& message)
        : AppError(QStringLiteral("Exception: ") + message) {}
};

QByteArray readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CropFileError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

}  // namespace

QString pageSourceName(PageSource source) {
    return source == PageSource::camera ? QStringLiteral("camera") : QStringLiteral("gallery");
}

// Takes the steps by value, so their functions and what they captured live in the coroutine's
// frame across its waits.
Task<> processNewPage(PageSource source, AddPageSteps steps) {
    // Tells the handler below whether the preparing dialog still has to be closed.
    bool dialogOpen = false;
    // Tells the handler whether the failure came after the page was handed to recognition.
    bool appending = false;
    // The crop's output folder lives until the page has been handed over.
    ScratchFolder folder(QStringLiteral("crop"));
    try {
        line(QStringLiteral("Opening image picker (source=%1)").arg(pageSourceName(source)));
        if (!folder.isValid())
            throw CropFileError(QStringLiteral("No temporary folder for the page."));
        auto picking = steps.pickImage(source, folder.path());
        const std::optional<QString> picked = co_await std::move(picking);
        // Cancelling the picker ends the flow quietly, whereas cancelling the crop further down
        // goes on with the whole picture.
        if (!picked) {
            line(QStringLiteral("User cancelled image picker"));
            co_return;
        }
        line(QStringLiteral("Image selected: ") + *picked);
        if (!steps.mounted()) {
            line(QStringLiteral("Widget unmounted after picker — aborting"));
            co_return;
        }
        auto cropping = steps.cropper->crop(*picked, folder.path());
        const std::optional<QString> cropped = co_await std::move(cropping);
        // The crop may have kept the user busy for long, so the view is checked again before a
        // dialog opens over it.
        if (!steps.mounted()) {
            line(QStringLiteral("Widget unmounted after crop — aborting"));
            co_return;
        }
        steps.showPreparing();
        // Set only after the dialog is shown, so a failure while showing it does not lead to a
        // close.
        dialogOpen = true;
        line(QStringLiteral("Preprocessing dialog shown"));
        // No cropped path means the user cancelled the crop, and the picked file is read instead.
        const QByteArray raw = readWhole(cropped ? *cropped : *picked);
        line(QStringLiteral("Raw bytes: %1").arg(raw.size()));
        auto preparing = steps.preprocess(QByteArray(raw));
        const QByteArray prepared = co_await std::move(preparing);
        line(QStringLiteral("Preprocessed bytes: %1").arg(prepared.size()));
        const CapturedImage image{prepared, cropped ? *cropped : *picked};
        // Unlike the checks above, this one does not end the flow: with the view gone the page is
        // still appended, and only closing the dialog is skipped.
        if (steps.mounted()) {
            steps.closePreparing();
            dialogOpen = false;
            line(QStringLiteral("Preprocessing dialog dismissed"));
        }
        // Read after the waits, so the page goes to the score that is open now and not the one
        // from when the sheet opened. A loading or failed holder has no result and stops below.
        const OmrState held = steps.holder->state();
        line(QStringLiteral("omrProvider hasValue=%1")
                 .arg(held.kind == OmrState::Kind::data ? QStringLiteral("true")
                                                        : QStringLiteral("false")));
        if (!held.hasResult())
            throw PlainException(QStringLiteral("No active score to append page to."));
        // Refers into the local copy, so it stays valid when appendPage replaces the holder's
        // state with loading.
        const OmrResult& score = *held.result;
        line(QStringLiteral("xmlLen=%1, hash=%2, scanId=%3")
                 .arg(score.musicXml.size())
                 .arg(score.hash.value_or(QStringLiteral("null")),
                      score.id.value_or(QStringLiteral("null"))));
        // appendPage needs both: the id goes in as the score's id and the hash as the origin's.
        if (!score.id || !score.hash)
            throw PlainException(QStringLiteral("Cannot append page: missing score ID."));
        line(QStringLiteral("Calling appendPage…"));
        // Set before the call, so that a failure inside it counts as one of the append.
        appending = true;
        auto appendingTask =
            steps.holder->appendPage(*score.id, *score.hash, image, score.musicXml);
        co_await std::move(appendingTask);
        line(QStringLiteral("appendPage completed successfully"));
    } catch (const std::exception& e) {
        const QString text = errorText(e);
        line(QStringLiteral("ERROR: ") + text + QLatin1Char('\n'));
        // With the view on screen the preparing dialog is closed first and the error shown there.
        // With the view gone, a failed append is reported on the window, and an earlier failure
        // reaches only the log.
        if (steps.mounted()) {
            if (dialogOpen) steps.closePreparing();
            steps.showError(text);
        } else if (appending && steps.showWindowFailure) {
            steps.showWindowFailure(text);
        }
    }
}

namespace {

// Returns the dialog unopened; the caller opens it and later deletes it.
QDialog* preparingDialog(QWidget* over) {
    auto* dialog = new QDialog(over);
    dialog->setObjectName(QStringLiteral("preparingDialog"));
    dialog->setModal(true);
    asDialogOverWindow(dialog);
    keepOpenAgainstUser(dialog);
    auto* layout = new QVBoxLayout(dialog);
    auto* text = new QLabel(QStringLiteral("Preparing image…"), dialog);
    text->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600"));
    layout->addWidget(text);
    auto* bar = new QProgressBar(dialog);
    // An equal minimum and maximum of 0 makes Qt show a busy bar without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    layout->addWidget(bar);
    return dialog;
}

void errorDialog(QWidget* over, const QString& message) {
    QVBoxLayout* layout = nullptr;
    QDialog* dialog = makeMessageDialog(over, QStringLiteral("addPageErrorDialog"),
                                        QStringLiteral("Error"), message, &layout);
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    // open() returns at once, so the flow that reports the error can finish while the dialog is
    // still up.
    dialog->open();
}

}  // namespace

AddPageSteps defaultAddPageSteps(QWidget* view) {
    QPointer<QWidget> target(view);
    // Kept apart from the view, because the window can outlive it and is then the place for a late
    // failure.
    QPointer<QWidget> window(view ? view->window() : nullptr);
    // Both lambdas below, and copies of them, share this one slot. The inner QPointer turns null
    // by itself when the dialog is destroyed with its parent.
    auto preparing = std::make_shared<QPointer<QDialog>>();
    AddPageSteps steps;
    // A coroutine lambda reads its captures through the closure, so the steps have to outlive the
    // call; processNewPage sees to that by owning them.
    steps.pickImage = [target](PageSource source, QString folder) -> Task<std::optional<QString>> {
        if (source == PageSource::camera) {
            auto capturing = CameraCaptureDialog::takePhoto(target, folder);
            co_return co_await std::move(capturing);
        }
        const QString path = QFileDialog::getOpenFileName(
            target, QStringLiteral("Choose from Gallery"), pagePickerFolder(),
            fileDialogFilters(FileGroup::image).join(QStringLiteral(";;")));
        // The file dialog returns an empty path on cancel, which becomes the empty optional the
        // flow expects.
        if (path.isEmpty()) co_return std::nullopt;
        co_return path;
    };
    steps.cropper = std::make_shared<DialogImageCropper>();
    steps.preprocess = [](QByteArray bytes) { return preprocessImage(std::move(bytes)); };
    // A view that exists but is hidden counts as gone too.
    steps.mounted = [target] { return target && target->isVisible(); };
    steps.showPreparing = [target, preparing] {
        *preparing = preparingDialog(target);
        (*preparing)->open();
    };
    steps.closePreparing = [preparing] {
        // The check lets a second call, or one after the dialog was destroyed, do nothing. The
        // deletion itself waits for the event loop.
        if (*preparing) (*preparing)->deleteLater();
        *preparing = nullptr;
    };
    steps.showError = [target](QString message) { errorDialog(target, message); };
    steps.showWindowFailure = [window](QString message) {
        if (window) SnackBar::show(window, message, SnackKind::failure);
    };
    // A plain pointer is enough here, as the holder is a function-local static and lives until the
    // program exits.
    steps.holder = &OmrNotifier::instance();
    return steps;
}

namespace {
// The parameters are taken by value because the caller returns while the sheet is still open.
Task<> runSheet(QPointer<QWidget> target, SheetBuilder builder, AddPageSteps steps) {
    SheetOptions options;
    options.shape = SheetShape{20, 20, 0, 0};
    auto showing = showAdaptiveBottomSheet(target, std::move(builder), options);
    const QVariant chosen = co_await std::move(showing);
    // An invalid value means the sheet closed without a choice. The view may also have gone while
    // it was open.
    if (!chosen.isValid() || !target) co_return;
    // Reverses the int(source) that the sheet's buttons pass to close().
    const PageSource source = PageSource(chosen.toInt());
    auto running = processNewPage(source, std::move(steps));
    co_await std::move(running);
}
}  // namespace

void openAddPageSheet(QWidget* view) {
    openAddPageSheet(view, defaultAddPageSteps(view));
}

void openAddPageSheet(QWidget* view, AddPageSteps steps) {
    QPointer<QWidget> target(view);
    // Runs when the sheet is built. A button's close() call carries the choice to the wait in
    // runSheet.
    SheetBuilder builder = [](QWidget* parent, SheetClose close) {
        auto* sheet = new QWidget(parent);
        sheet->setObjectName(QStringLiteral("addPageSheet"));
        auto* layout = new QVBoxLayout(sheet);
        auto* handle = new QWidget(sheet);
        handle->setFixedSize(40, 4);
        handle->setStyleSheet(QStringLiteral("background:#c8c8c8;border-radius:2px"));
        layout->addWidget(handle, 0, Qt::AlignHCenter);
        auto* heading = new QLabel(QStringLiteral("Add Next Page"), sheet);
        // The window's own text colour is light; the sheet is paper.
        const QString ink = QColor::fromRgba(AppColors::ink).name();
        heading->setStyleSheet(QStringLiteral("color:%1;font-size:18px;font-weight:700").arg(ink));
        layout->addWidget(heading);
        // Captures by reference because it is used only while the sheet is built; the click
        // handler runs later and therefore copies close and source.
        const auto row = [&](const QString& icon, const QString& text, PageSource source) {
            auto* button = new QPushButton(icon + QStringLiteral("  ") + text, sheet);
            // The visible label doubles as the object name, so rewording a button also changes the
            // name it is found by.
            button->setObjectName(text);
            button->setFlat(true);
            button->setStyleSheet(
                QStringLiteral("QPushButton{color:%1;text-align:left;padding:12px;font-size:15px;"
                               "border:0;background:transparent}"
                               "QPushButton:hover{background:rgba(6,13,24,0.06)}")
                    .arg(ink));
            QObject::connect(button, &QPushButton::clicked, sheet,
                             [close, source] { close(int(source)); });
            layout->addWidget(button);
        };
        row(QStringLiteral("📷"), QStringLiteral("Take Photo"), PageSource::camera);
        row(QStringLiteral("🖼"), QStringLiteral("Choose from Gallery"), PageSource::gallery);
        layout->addSpacing(8);
        return sheet;
    };
    // Nothing awaits the flow, so the coroutine has to own the builder and the steps, which are
    // moved into it.
    fireAndForget(runSheet(target, std::move(builder), std::move(steps)), "AddPage");
}

}  // namespace md
