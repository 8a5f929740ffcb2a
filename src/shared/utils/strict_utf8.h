// Strict UTF-8 decoding: malformed input is an error, never replaced.
#pragma once
#include <QByteArray>
#include <QString>

#include "core/errors.h"

namespace md {

// The decoder's own failure (not an import failure): callers show their
// generic message for it.
class Utf8DecodeError : public AppError {
public:
    using AppError::AppError;
};

// Throws Utf8DecodeError naming the offset of the first malformed byte.
QString decodeUtf8Strict(const QByteArray& bytes);

}  // namespace md
