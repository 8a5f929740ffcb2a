// "Crop Image": a free rectangle over the picture, dragged by its inside to
// move it and by its corners to resize it, with ratio presets. Done writes
// the cropped part as a JPEG.
#pragma once
#include <QDialog>
#include <QImage>
#include <optional>

#include "features/omr/data/page_crop.h"

namespace md {

class CropCanvas;

class CropDialog : public QDialog {
public:
    CropDialog(QImage image, QWidget* parent = nullptr);

    // The crop in the picture's pixels.
    QRect cropRect() const;
    void setCropRect(const QRect& rect);
    // The largest centred rectangle of width:height (0:0 = the picture's own).
    void applyPreset(int width, int height);
    QImage croppedImage() const;

    // Ratio presets in the order shown: the picture's own, square, 3:2, 4:3, 16:9.
    static const QList<QPair<QString, QSize>>& presets();

private:
    QImage image_;
    CropCanvas* canvas_;
};

// Opens the dialog over the active window and writes "cropped_<n>.jpg".
class DialogImageCropper final : public ImageCropper {
public:
    Task<std::optional<QString>> crop(QString sourcePath, QString outputFolder) override;
};

}  // namespace md
