/*
 * Lets the user choose a rectangle of a picture and saves that part. CropCanvas keeps the crop in
 * picture pixels and converts it to widget coordinates for drawing and mouse hits, so resizing the
 * dialog does not change the selection. CropDialog adds presets and buttons around it, and
 * DialogImageCropper decodes the source, waits for the dialog and writes the file. Cancelling, or
 * losing the dialog during the wait, gives no path, while a failed decode or write throws.
 */
#include "features/omr/widgets/crop_dialog.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <atomic>

#include "core/theme/app_colors.h"
#include "shared/utils/page_image_preprocess.h"
#include "shared/utils/page_image_reader.h"
#include "shared/widgets/dialog_wait.h"
#include "shared/widgets/dialog_window.h"

namespace md {

// Keeps crop_ inside the picture and at least 8 pixels in each direction; a picture smaller than
// that is selected whole.
class CropCanvas : public QWidget {
public:
    CropCanvas(const QImage& image, QWidget* parent) : QWidget(parent), image_(image) {
        crop_ = image.rect();
        setMinimumSize(320, 320);
        setMouseTracking(true);
    }
    QRect crop() const { return crop_; }
    void setCrop(const QRect& r) {
        // Clipped before it is measured: in a picture of 100 by 100, a 20 by 20 rectangle at x 95,
        // y 0 leaves 5 by 20, which is too narrow, so the whole picture is selected.
        crop_ = r.intersected(image_.rect());
        if (crop_.width() < 8 || crop_.height() < 8) crop_ = image_.rect();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(shown(), image_);
        const QRectF box = toView(crop_);
        QPainterPath dim;
        dim.addRect(shown());
        QPainterPath hole;
        hole.addRect(box);
        p.fillPath(dim.subtracted(hole), QColor(0, 0, 0, 150));
        p.setPen(QPen(QColor::fromRgba(AppColors::gold), 2));
        p.drawRect(box);
        p.setBrush(QColor::fromRgba(AppColors::gold));
        for (const QPointF& c :
             {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
            p.drawEllipse(c, 6, 6);
    }
    void mousePressEvent(QMouseEvent* e) override {
        const QRectF box = toView(crop_);
        grab_ = Grab::none;
        const QPointF pos = e->position();
        // Measured in widget pixels, so the corners are equally easy to grab at every scale. They
        // are tested before the inside, so near a corner resizing wins over moving.
        const auto near = [&](QPointF c) { return QLineF(c, pos).length() < 14; };
        if (near(box.topLeft()))
            grab_ = Grab::topLeft;
        else if (near(box.topRight()))
            grab_ = Grab::topRight;
        else if (near(box.bottomLeft()))
            grab_ = Grab::bottomLeft;
        else if (near(box.bottomRight()))
            grab_ = Grab::bottomRight;
        else if (box.contains(pos))
            grab_ = Grab::move;
        // The press point and the crop at that moment stay fixed during the drag. Each move is
        // worked out from them afresh, so rounding errors do not add up.
        last_ = toImage(pos);
        start_ = crop_;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (grab_ == Grab::none || !(e->buttons() & Qt::LeftButton)) return;
        const QPoint at = toImage(e->position());
        QRect r = start_;
        const QPoint d = at - last_;
        switch (grab_) {
            case Grab::move:
                r.translate(d);
                // Stops the crop at the border without changing its size: in a picture 1000 wide,
                // a crop 400 wide can start at 600 at most. The crop is never wider than the
                // picture, so the upper bound is not below 0.
                r.moveLeft(std::clamp(r.left(), 0, image_.width() - r.width()));
                r.moveTop(std::clamp(r.top(), 0, image_.height() - r.height()));
                break;
            case Grab::topLeft:
                // The corner goes to the pointer itself, not by the distance d, and the opposite
                // corner stays where it was at the press.
                r.setTopLeft(at);
                break;
            case Grab::topRight:
                r.setTopRight(at);
                break;
            case Grab::bottomLeft:
                r.setBottomLeft(at);
                break;
            case Grab::bottomRight:
                r.setBottomRight(at);
                break;
            case Grab::none:
                break;
        }
        // A corner dragged past its opposite gives a negative size, which normalized turns round.
        // If the clipped result is under 8 pixels either way, the last good crop stays.
        r = r.normalized().intersected(image_.rect());
        if (r.width() >= 8 && r.height() >= 8) crop_ = r;
        update();
    }

private:
    enum class Grab { none, move, topLeft, topRight, bottomLeft, bottomRight };
    QRectF shown() const {
        // The picture is fitted whole and centred: 1000 by 2000 in a canvas of 700 by 700 becomes
        // 350 by 700 with its left edge at 175, a scale of 0.35.
        const QSizeF s = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        return QRectF((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(),
                      s.height());
    }
    // One factor serves both axes because the ratio is kept; max avoids a division by zero for an
    // empty picture.
    double scale() const { return shown().width() / std::max(1, image_.width()); }
    QRectF toView(const QRect& r) const {
        const QRectF s = shown();
        return QRectF(s.left() + r.left() * scale(), s.top() + r.top() * scale(),
                      r.width() * scale(), r.height() * scale());
    }
    // The reverse of toView, rounded to whole pixels. A pointer in the black margin gives a point
    // outside the picture, which mouseMoveEvent clips later.
    QPoint toImage(QPointF v) const {
        const QRectF s = shown();
        return QPoint(int(std::lround((v.x() - s.left()) / scale())),
                      int(std::lround((v.y() - s.top()) / scale())));
    }

    QImage image_;
    QRect crop_;
    Grab grab_ = Grab::none;
    QPoint last_;
    QRect start_;
};

const QList<QPair<QString, QSize>>& CropDialog::presets() {
    static const QList<QPair<QString, QSize>> list = {{QStringLiteral("Original"), QSize(0, 0)},
                                                      {QStringLiteral("Square"), QSize(1, 1)},
                                                      {QStringLiteral("3:2"), QSize(3, 2)},
                                                      {QStringLiteral("4:3"), QSize(4, 3)},
                                                      {QStringLiteral("16:9"), QSize(16, 9)}};
    return list;
}

CropDialog::CropDialog(QImage image, QWidget* parent) : QDialog(parent), image_(std::move(image)) {
    setObjectName(QStringLiteral("cropDialog"));
    setWindowTitle(QStringLiteral("Crop Image"));
    asDialogOverWindow(this);
    resize(720, 820);
    auto* layout = new QVBoxLayout(this);
    canvas_ = new CropCanvas(image_, this);
    layout->addWidget(canvas_, 1);
    auto* presetRow = new QHBoxLayout;
    for (const auto& [name, ratio] : presets()) {
        auto* b = new QPushButton(name, this);
        b->setObjectName(QStringLiteral("preset ") + name);
        connect(b, &QPushButton::clicked, this,
                [this, r = ratio] { applyPreset(r.width(), r.height()); });
        presetRow->addWidget(b);
    }
    layout->addLayout(presetRow);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("done"));
    done->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(done);
    layout->addLayout(buttons);
}

QRect CropDialog::cropRect() const {
    return canvas_->crop();
}
void CropDialog::setCropRect(const QRect& rect) {
    canvas_->setCrop(rect);
}

void CropDialog::applyPreset(int w, int h) {
    if (w <= 0 || h <= 0) {
        w = image_.width();
        h = image_.height();
    }
    // Grows the ratio until it touches the picture's nearer limit: 4:3 in a picture of 1000 by
    // 1500 gives 1000 by 750, placed 375 from the top.
    const QSize fitted = QSize(w, h).scaled(image_.size(), Qt::KeepAspectRatio);
    setCropRect(QRect((image_.width() - fitted.width()) / 2,
                      (image_.height() - fitted.height()) / 2, fitted.width(), fitted.height()));
}

QImage CropDialog::croppedImage() const {
    return image_.copy(cropRect());
}

namespace {
// The window the crop is for: right after a file dialog closes no window may
// be active yet, and a dialog without a parent can open behind the window.
QWidget* dialogParent() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    // The type must be exactly Qt::Window, which passes over dialogs, popups and tool windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Window) return w;
    return nullptr;
}
}  // namespace

Task<std::optional<QString>> DialogImageCropper::crop(QString sourcePath, QString outputFolder) {
    const QImage image = readPageImageFile(sourcePath);
    // Checked before the dialog is made, so an unreadable file never opens an empty crop window.
    if (image.isNull()) throw ImageDecodeError(QStringLiteral("Cannot decode image"));
    QPointer<CropDialog> dialog = new CropDialog(image, dialogParent());
    dialog->open();
    auto finished = waitForDialog(dialog.data());
    const int result = co_await std::move(finished);
    if (!dialog) co_return std::nullopt;
    // Taken while the dialog still exists, since the crop lives in its canvas. It is a separate
    // image and outlasts the dialog.
    const QImage cropped = dialog->croppedImage();
    dialog->hide();
    dialog->deleteLater();
    if (result != QDialog::Accepted) co_return std::nullopt;
    // Shared by all croppers in the process, so several pages cropped into one folder get
    // different names, beginning with cropped_1.jpg in each run.
    static std::atomic<int> counter{0};
    const QString path =
        QDir(outputFolder).filePath(QStringLiteral("cropped_%1.jpg").arg(++counter));
    QImageWriter writer(path, "jpeg");
    writer.setQuality(95);
    // JPEG stores no alpha channel, so the picture is brought to plain RGB first.
    if (!writer.write(cropped.convertToFormat(QImage::Format_RGB888)))
        throw CropFileError(QStringLiteral("Cannot write the cropped image: ") +
                            writer.errorString());
    co_return path;
}

}  // namespace md
