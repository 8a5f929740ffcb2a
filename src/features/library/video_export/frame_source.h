// Where the frames of a video come from. The image frameAt returns stays
// the source's: valid until its next frameAt or dispose.
#pragma once
#include <QImage>
#include <QSizeF>

#include "core/async.h"

namespace md {

class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual Task<> prepare(QSizeF frameSize) = 0;
    // Valid after prepare.
    virtual double durationSeconds() const = 0;
    virtual Task<const QImage*> frameAt(double seconds) = 0;
    // Safe at any moment, also when prepare never ran or failed.
    virtual Task<> dispose() = 0;
};

}  // namespace md
