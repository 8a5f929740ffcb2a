// Reads the application's assets ("assets/..." paths relative to the asset
// root): beside the program first, then in the source tree it was built from.
#pragma once
#include <QByteArray>
#include <QString>

#include "core/errors.h"

namespace md {

class AssetNotFound : public AppError {
public:
    using AppError::AppError;
};

// `relative` starts with "assets/". Throws AssetNotFound.
QByteArray loadAssetBytes(const QString& relative);

}  // namespace md
