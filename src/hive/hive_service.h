// The application's local store: score records, preferences, audio-asset
// entries and the catalogue cache, in four boxes of the key-value store.
// Reads are served from memory at once; a write's task completes when the
// change is durable on disk, and a failed write undoes the change and throws.
// Rule: everything here is called from the UI event loop.
// One interface for one store; its members are defined by box in hive_*.cpp.
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

#include "core/async.h"
#include "core/errors.h"
#include "hive/hive_errors.h"  // HiveError, HiveTypeError

namespace md {

class Box;  // hive/box.h
class BoxValue;  // hive/box_value.h

// Fires after every change of any entry of the "scans" box.
class ScansListenable : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

class HiveService {
public:
    static HiveService& instance();

    // Opens "scans", "prefs", "audio_assets" and "catalog_cache" in that order
    // in `directory` (default: the app's documents folder, the XDG data dir).
    Task<> init(QString directory = {});
    bool isOpen() const;
    QString documentsDirectory() const;
    // Closes the boxes (tests and shutdown); init may be called again.
    void close();
    // Completes when the long records found by init have been decoded and
    // listed on a worker, so the first listing after it converts none of
    // them on this thread (at once when there were none). Never throws.
    Task<> whenLongScansListed();
    // Completes when every write made so far is on disk.
    Task<> whenIdle();
    // The open box of that name ("scans", "prefs", ...), or null.
    Box* box(const QString& name) const;
    // Files beside the boxes that keep damaged data the last init had to cut
    // off (empty normally); the user should be told where they are.
    QStringList setAsideFiles() const;
    // Of the boxes that had damage cut out at the last init: the records
    // they kept and about how many the damaged bytes held.
    int keptBesideDamage() const;
    int lostToDamage() const;

    Task<QString> saveScan(QString originId, QString musicXml, QString title,
                           QStringList tags = {});
    // Listed records, newest "savedAt" first: "id", "hash", "musicXml",
    // "title", "thumbnail" (absent when none), "savedAt", "tags".
    QList<QVariantMap> getAllScans() const;
    // The same without "musicXml": a long score's text is not converted
    // for a list that shows only titles.
    QList<QVariantMap> getScanSummaries() const;
    // A score this long (in characters) is made ready for the store on a
    // worker, not on the window's thread.
    static constexpr qsizetype kScanEncodedOnAWorkerFrom = qsizetype(1) << 20;
    std::optional<QString> getCachedScan(const QString& id) const;
    // The stored entry as it is (a map, a legacy bare text, or invalid).
    QVariant rawScan(const QString& key) const;
    Task<> updateScan(QString key, QString musicXml, QString title);
    Task<> updateScanTitle(QString key, QString title);
    Task<> updateScanThumbnail(QString key, QString base64Image);
    std::optional<QString> getScanThumbnail(const QString& key) const;
    Task<> deleteScan(QString key);
    Task<> deleteAudioAssets(QString key);
    ScansListenable* scansListenable();

    Task<> cacheCatalogScore(QString key, QString musicXml);
    std::optional<QString> getCachedCatalogScore(const QString& key) const;
    Task<QString> saveCatalogSong(QString slug, QString musicXml, QString title);

    // The stored preference, or an invalid QVariant when absent.
    QVariant getPrefValue(const QString& key) const;
    // Typed read: nothing when absent, HiveTypeError when of another type.
    // T is one of bool, qint64, int, double, QString, QStringList,
    // QVariantList, QVariantMap.
    template <class T>
    std::optional<T> getPref(const QString& key) const;
    // Typed read with a default that also stands in for a value of another type.
    template <class T>
    T getPrefOr(const QString& key, T fallback) const {
        try {
            return getPref<T>(key).value_or(fallback);
        } catch (const HiveTypeError& e) {
            logPrefFallback(e);
            return fallback;
        }
    }
    Task<> setPref(QString key, QVariant value);
    Task<> deletePref(QString key);
    QString getOrCreateClientId();

    // Absolute path of the audio-import folder of a score id, or empty when
    // the id is not one plain path component.
    QString audioImportFolder(const QString& scoreId) const;

    HiveService();
    ~HiveService();
    HiveService(const HiveService&) = delete;
    HiveService& operator=(const HiveService&) = delete;

private:
    QList<QVariantMap> listScans(bool withText) const;
    // Decodes and lists the long records of a box just opened on a worker,
    // so that the window's first listing neither decodes nor converts them.
    Task<> listLongScansAhead(const Box& scans);
    // Lists the stored record of `key` with the text it was just given, so
    // the next listing does not convert it back.
    void rememberListed(const QString& key, const QString& musicXml) const;
    class ScanTurn;
    // Puts a scan record (a long one encoded on a worker), listed with
    // `text` when given, and lets the next write of it have its turn.
    Task<> putScan(QString key, BoxValue record, std::optional<QString> text,
                   std::unique_ptr<ScanTurn> turn);
    // Waits until the writes of `key` asked before this one are in the box.
    Task<std::unique_ptr<ScanTurn>> turnToWrite(QString key);
    // Keeps the listing of a changed "scans" entry up to date.
    void onScanChanged(const std::string& key);
    // The text of the listed record of `key`, when it is listed.
    std::optional<QString> listedText(const QString& key) const;
    // A preference of another type stands in for its default: said in the log.
    static void logPrefFallback(const HiveTypeError& e);
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace md
