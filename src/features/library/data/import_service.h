// Turns MusicXML (".musicxml", ".xml") and compressed MusicXML (".mxl") files
// into score records and seeds the four default scores once. Stateless: the
// operations are static; tests swap the picker and the asset reader.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/async.h"
#include "features/library/data/score_metadata.h"
#include "shared/utils/import_exception.h"

namespace md {

struct PickedFile {
    QString name;  // base name
    QByteArray bytes;
};

class ImportService {
public:
    // Opens the file picker for one file of any type and imports it with the
    // source "file"; nothing when the user cancelled.
    static Task<std::optional<QString>> pickAndImport();
    // Imports one file's contents; the name only decides its kind. Returns the
    // new record key. Throws ImportException, Utf8DecodeError or the store's error.
    static Task<QString> importFromBytes(QByteArray bytes, QString fileName, QString source);
    // Seeds the default scores once; never throws.
    static Task<> seedDefaultScores();

    // The default scores under "assets/scores/", in seeding order.
    static const QStringList& defaultScoreAssets();
    // The MusicXML text of a file by its name (unpacked or decoded).
    static QString musicXmlFromBytes(const QByteArray& bytes, const QString& fileName);
    // That text with its title and library facts, from one parse (any thread).
    struct ReadFile {
        QString musicXml;
        QString title;
        ScoreMetadata::Facts facts;
        QByteArray digest;  // empty when the text could not be read for facts
    };
    static ReadFile readFile(const QByteArray& bytes, const QString& fileName);
    // The stem of a default asset and the title made from it.
    static QString stemOf(const QString& assetName);
    static QString titleFromStem(const QString& stem);

    using Picker = std::function<Task<std::optional<PickedFile>>()>;
    using AssetReader = std::function<QByteArray(const QString& relativePath)>;
    static void setPickerForTesting(Picker picker);        // empty: the real dialog
    static void setAssetReaderForTesting(AssetReader reader);  // empty: the real assets
};

}  // namespace md
