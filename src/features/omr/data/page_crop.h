// Cropping a page before recognition: the user's crop (or the whole picture
// when they cancel), then the recognition preprocessing. Every file of the
// step lives in a private temporary folder removed when the step ends.
#pragma once
#include <QString>
#include <optional>

#include "core/async.h"
#include "core/errors.h"
#include "features/omr/data/models/omr_result.h"

namespace md {

class ImageCropper {
public:
    virtual ~ImageCropper() = default;
    // Writes the cropped picture as a JPEG into `outputFolder` and returns
    // its path; none when the user cancels.
    virtual Task<std::optional<QString>> crop(QString sourcePath, QString outputFolder) = 0;
};

class CropFileError : public AppError {
public:
    using AppError::AppError;
};

// The scanner's crop: the image's own file when it still exists, else its
// bytes written to "crop_tmp_<ms>.jpg"; preprocessing failures pass through
// (ImageDecodeError "Cannot decode image").
Task<CapturedImage> cropAndPreprocess(CapturedImage image, ImageCropper& cropper);

}  // namespace md
