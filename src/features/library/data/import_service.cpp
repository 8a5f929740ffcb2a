/*
 * Brings scores into the store from two sources: a file the user picks and the bundled defaults. A
 * picked file passes through the extension check, decoding and the MusicXML check on a worker,
 * then its facts are cached, the text is saved and the import is counted. Seeding decodes the
 * bundled assets directly, without that check, and saves them under fixed ids, setting a
 * preference once all are done. The picker and the asset reader each consult a static override
 * first.
 */
#include "features/library/data/import_service.h"

#include <QApplication>
#include <QCoroSignal>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>
#include <algorithm>
#include <pugixml.hpp>

#include "core/analytics.h"
#include "core/async.h"
#include "core/log.h"
#include "core/outside_file.h"
#include "features/library/data/score_metadata.h"
#include "hive/hive_service.h"
#include "shared/utils/asset_bundle.h"
#include "shared/utils/file_extension.h"
#include "shared/utils/musicxml_document.h"
#include "shared/utils/musicxml_title.h"
#include "shared/utils/mxl_reader.h"
#include "shared/utils/strict_utf8.h"

namespace md {
namespace {
const QString kSeededPref = QStringLiteral("has_seeded_default_scores_v2");

ImportService::Picker& pickerOverride() {
    static ImportService::Picker p;
    return p;
}
ImportService::AssetReader& assetOverride() {
    static ImportService::AssetReader r;
    return r;
}

QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// No text file holds NUL bytes or many other control bytes.
bool looksBinary(const QByteArray& bytes) {
    const qsizetype n = std::min<qsizetype>(bytes.size(), 64 * 1024);
    qsizetype control = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // count as control bytes, so accented text could look binary.
        const auto c = uchar(bytes[i]);
        if (c == 0) return true;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') ++control;
    }
    return control * 100 > n;
}

Task<std::optional<PickedFile>> pickWithDialog() {
    // The dialog is a child of the active window and dies with it, which can happen during the
    // wait below; the QPointer then turns null.
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow());
    // The dialog must outlive its closing, since the chosen files are read from it afterwards;
    // deleteLater() below disposes of it instead.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setWindowTitle(QStringLiteral("Open a score"));
    dialog->setNameFilters(fileDialogFilters(FileGroup::score));
    // open() returns at once, so the coroutine waits for the finished signal rather than blocking
    // in a nested event loop.
    dialog->open();
    QFileDialog* raw = dialog.data();
    auto finished = qCoro(raw, &QDialog::finished);
    const int result = co_await std::move(finished);
    if (!dialog) co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty()) co_return std::nullopt;
    const QString path = files.first();
    const QString name = QFileInfo(path).fileName();
    // Not read at all when the name alone is refused: the importer's message
    // about the type is the one the user needs, whatever the file's size.
    if (fileGroupOf(extensionOf(name)) != FileGroup::score) co_return PickedFile{name, {}};
    try {
        // Off the event loop: the window keeps painting while a large file is read.
        auto reading = readOutsideFileInBackground(path, kScoreFileLimit);
        QByteArray bytes = co_await std::move(reading);
        co_return PickedFile{name, std::move(bytes)};
    } catch (const OutsideFileError& e) {
        log::write(QStringLiteral("ImportService"),
                   QStringLiteral("picked file refused: ") + e.message());
        // Rethrown with the same message as the type the importer itself throws, so callers handle
        // one kind of refusal.
        throw ImportException(e.message());
    }
}

QByteArray readAsset(const QString& relative) {
    if (auto& r = assetOverride()) return r(relative);
    return loadAssetBytes(relative);
}

// Can be repeated after a failure: the preference is set only after the whole loop, and assets
// already stored are skipped by their origin id. If the third asset throws, the next run passes
// over the first two and resumes there.
Task<> seedAll() {
    HiveService& hive = HiveService::instance();
    if (hive.getPrefOr<bool>(kSeededPref, false)) co_return;
    for (const QString& asset : ImportService::defaultScoreAssets()) {
        const QString stem = ImportService::stemOf(asset);
        // "gurenge.mxl" gives "default_gurenge". Renaming an asset changes this id, so the lookup
        // below would no longer find the earlier copy.
        const QString originId = QStringLiteral("default_") + stem;
        if (hive.getCachedScan(originId)) continue;
        const QByteArray bytes = readAsset(QStringLiteral("assets/scores/") + asset);
        const QString xml = asset.endsWith(QStringLiteral(".mxl")) ? extractMusicXmlFromMxl(bytes)
                                                                   : decodeUtf8Strict(bytes);
        QString title = extractMusicXmlTitle(xml);
        if (title == QStringLiteral("紅蓮華")) title = QStringLiteral("Happy Birthday (Jazz)");
        // Only for a score whose XML carries no title.
        if (title.isEmpty()) title = ImportService::titleFromStem(stem);
        Task<QString> save = hive.saveScan(originId, xml, title);
        co_await std::move(save);
    }
    Task<> mark = hive.setPref(kSeededPref, true);
    co_await std::move(mark);
}
}  // namespace

// An asset added here reaches only libraries not yet seeded, because seedAll returns early once
// its preference is set.
const QStringList& ImportService::defaultScoreAssets() {
    static const QStringList assets{QStringLiteral("chopin-ballad-no-3-piano-solo.mxl"),
                                    QStringLiteral("fur-elise-beethoven.mxl"),
                                    QStringLiteral("gurenge.mxl"),
                                    QStringLiteral("the-entertainer.musicxml")};
    return assets;
}

QString ImportService::stemOf(const QString& assetName) {
    QString stem = assetName;
    stem.remove(QStringLiteral(".mxl"));
    stem.remove(QStringLiteral(".musicxml"));
    stem.remove(QStringLiteral(".xml"));
    return stem;
}

// "the-entertainer" becomes "The Entertainer". Two hyphens in a row leave an empty word, which has
// no first letter to raise and is joined back as an extra space.
QString ImportService::titleFromStem(const QString& stem) {
    QString spaced = stem;
    spaced.replace(QLatin1Char('-'), QLatin1Char(' '));
    QStringList words = spaced.split(QLatin1Char(' '));
    for (QString& w : words)
        if (!w.isEmpty()) w[0] = w[0].toUpper();
    return words.join(QLatin1Char(' '));
}

QString ImportService::musicXmlFromBytes(const QByteArray& bytes, const QString& fileName) {
    const QString ext = extensionOf(fileName);
    // Tested before the bytes are looked at, so a picked file refused by name, which arrives with
    // empty bytes, gets this message and not one about its contents.
    if (ext != QStringLiteral("musicxml") && ext != QStringLiteral("xml") &&
        ext != QStringLiteral("mxl"))
        throw ImportException(QStringLiteral("Unsupported file type \".%1\". Please select a "
                                             ".musicxml, .xml, or .mxl file.")
                                  .arg(ext));
    QString xml;
    if (ext == QStringLiteral("mxl")) {
        xml = extractMusicXmlFromMxl(bytes);
    } else {
        try {
            xml = decodeUtf8Strict(bytes);
        } catch (const Utf8DecodeError& e) {
            // Text in another encoding keeps the decoder's error; bytes that
            // are no text at all are simply not a score.
            if (!looksBinary(bytes)) throw;
            log::write(
                QStringLiteral("ImportService"),
                QStringLiteral("not a MusicXML document: binary data (%1)").arg(e.message()));
            throw ImportException(
                QStringLiteral("This is not a MusicXML file: it holds binary data, not text."));
        }
    }
    // Applies to unpacked and plain text alike; text that fails is logged with the detailed
    // problem, while the user sees a general message.
    if (const MusicXmlCheck check = checkMusicXmlDocument(xml); !check.ok) {
        log::write(QStringLiteral("ImportService"),
                   QStringLiteral("not a MusicXML document: ") + check.problem);
        if (check.declaresEntities)
            throw ImportException(QStringLiteral(
                "This file declares XML entities of its own, which MusicXML files never need; it "
                "was not imported."));
        throw ImportException(QStringLiteral("File does not appear to be valid MusicXML. Make sure "
                                             "it was exported from notation software."));
    }
    return xml;
}

ImportService::ReadFile ImportService::readFile(const QByteArray& bytes, const QString& fileName) {
    ReadFile out;
    out.musicXml = musicXmlFromBytes(bytes, fileName);
    // One parse for the title and the library's facts.
    pugi::xml_document doc;
    const QByteArray utf8 = out.musicXml.toUtf8();
    // If this parse fails, the text is still returned, with an empty title and an empty digest;
    // the empty digest tells importFromBytes there are no facts to remember.
    if (doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default,
                        pugi::encoding_utf8)) {
        out.title = extractMusicXmlTitle(doc);
        out.facts = ScoreMetadata::read(doc);
        out.digest = ScoreMetadata::digestOf(out.musicXml);
    }
    return out;
}

Task<QString> ImportService::importFromBytes(QByteArray bytes, QString fileName, QString source) {
    // Decoding, checking and reading a large file would hold up the window.
    auto reading =
        inBackground([bytes = std::move(bytes), fileName] { return readFile(bytes, fileName); });
    const ReadFile file = co_await std::move(reading);
    // Done here and not in readFile, because remember() writes shared caches that have no lock,
    // while readFile runs on a worker.
    if (!file.digest.isEmpty()) ScoreMetadata::remember(file.musicXml, file.digest, file.facts);
    // A fresh UUID gives two imports of the same file different ids.
    Task<QString> save = HiveService::instance().saveScan(QStringLiteral("import_") + uuid(),
                                                          file.musicXml, file.title);
    const QString key = co_await std::move(save);
    // Reached only after the save succeeded, so failed imports are not counted.
    Analytics::instance().scoreImported(source);
    co_return key;
}

static Task<std::optional<PickedFile>> pickFile() {
    if (auto& p = pickerOverride()) {
        Task<std::optional<PickedFile>> picked = p();
        co_return co_await std::move(picked);
    }
    Task<std::optional<PickedFile>> picked = pickWithDialog();
    co_return co_await std::move(picked);
}

// Cancelling gives an empty optional; a refused or unreadable file throws instead, so the caller
// can tell the two apart.
Task<std::optional<QString>> ImportService::pickAndImport() {
    Task<std::optional<PickedFile>> picking = pickFile();
    std::optional<PickedFile> picked = co_await std::move(picking);
    if (!picked) co_return std::nullopt;
    Task<QString> importing =
        importFromBytes(std::move(picked->bytes), picked->name, QStringLiteral("file"));
    const QString key = co_await std::move(importing);
    co_return key;
}

Task<> ImportService::seedDefaultScores() {
    try {
        Task<> seeding = seedAll();
        co_await std::move(seeding);
    } catch (const std::exception& e) {
        log::write(QStringLiteral("ImportService"),
                   QStringLiteral("Error seeding default scores: ") + errorText(e));
    }
}

void ImportService::setPickerForTesting(Picker picker) { pickerOverride() = std::move(picker); }
void ImportService::setAssetReaderForTesting(AssetReader reader) {
    assetOverride() = std::move(reader);
}

}  // namespace md
