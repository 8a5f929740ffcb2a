// Picks a score's title from the lines of text a recognition service found on
// its first page image. The service is reached over a method channel; a host
// without a handler on it (the desktop) gives the empty title.
#pragma once
#include <QByteArray>
#include <QString>
#include <QVariantList>

#include "core/async.h"
#include "core/errors.h"

namespace md {

inline const QString kTextRecognitionChannel = QStringLiteral("app.melodrift/text_recognition");

// The page image could not be handed to the recognition service.
class TitleImageError : public AppError {
public:
    using AppError::AppError;
};

// A recognised line without one of its required members.
class TitleLineError : public AppError {
public:
    using AppError::AppError;
};

class TitleExtractor {
public:
    // Writes the image to a private temporary folder under `tempRoot` (the
    // system's temporary folder when empty), asks the channel for its lines
    // and picks the title. Only a failed write reaches the caller
    // (TitleImageError); every other failure gives "". The folder is gone
    // when the call returns.
    static Task<QString> fromBytes(QByteArray imageBytes, QString tempRoot = {});

    // Lines are maps with "text", "bottom", "centerY", "height" and an
    // optional "width". Throws TitleLineError for a malformed line.
    static QString pickTitle(const QVariantList& lines);
};

}  // namespace md
