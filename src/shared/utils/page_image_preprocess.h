// Normalises a page image for recognition: longer side brought into
// 3200..4096 pixels, grey, slightly more contrast, baseline JPEG 85.
#pragma once
#include <QByteArray>

#include "core/async.h"
#include "core/errors.h"

namespace md {

// The bytes are not an image the codec can read ("Cannot decode image").
class ImageDecodeError : public AppError {
public:
    using AppError::AppError;
};

// Runs _preprocess on a worker; its failure is rethrown at the co_await.
Task<QByteArray> preprocessImage(QByteArray imageBytes);

// The work itself, on the calling thread. Throws ImageDecodeError.
QByteArray _preprocess(const QByteArray& imageBytes);

}  // namespace md
