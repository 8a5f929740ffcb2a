/*
 * Turns recognised pages into stored scores. A new scan starts the title extraction, awaits one
 * job per page, then awaits the title, merges the pages and saves; appending awaits one job,
 * merges it behind the existing music and updates the record. Nothing is written to the store
 * until recognition and merging have succeeded, so a failing page leaves no partial score. The
 * title task and the scan share a PendingTitle, which either side may reach first.
 */
#include "features/omr/data/omr_repository.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QTimer>

#include "core/analytics.h"
#include "core/log.h"
#include "hive/hive_service.h"
#include "network/dio_network_client.h"
#include "shared/utils/musicxml_merger.h"
#include "shared/utils/title_extractor.h"

namespace md {
namespace {

void logLine(const QString& message) {
    log::write(QStringLiteral("OmrRepository"), message);
}

// The title runs beside the page jobs; its outcome is kept here until asked
// for, and dropped when the run fails first.
struct PendingTitle {
    bool done = false;
    QString title;
    QTimer finished;
    PendingTitle() { finished.setSingleShot(true); }
};

// A failed extraction is logged and leaves an empty title, so it does not make the scan fail.
Task<> runTitle(std::shared_ptr<PendingTitle> pending, Task<QString> extracting) {
    try {
        pending->title = co_await std::move(extracting);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("title extraction failed: ") + errorText(e));
        pending->title.clear();
    }
    // The flag is set before the timer starts: a titleOf called after the timeout has fired sees
    // it and returns, instead of waiting for a signal that will not come again.
    pending->done = true;
    // A zero timeout fires from the event loop, so a waiting titleOf resumes there and not inside
    // this coroutine.
    pending->finished.start(0);
}

Task<QString> titleOf(std::shared_ptr<PendingTitle> pending) {
    if (!pending->done) {
        auto waiting = qCoro(&pending->finished, &QTimer::timeout);
        co_await std::move(waiting);
    }
    co_return QString(pending->title);
}

}  // namespace

// Members are initialised in declaration order, and ownClient_ is declared ahead of api_, so the
// client exists when the service is built on it.
OmrRepository::OmrRepository()
    : ownClient_(std::make_unique<DioNetworkClient>())
    , api_(std::make_shared<OmrApiService>(*ownClient_))
    , hive_(HiveService::instance()) {
    titles_ = [](QByteArray page) { return TitleExtractor::fromBytes(std::move(page)); };
}

OmrRepository::OmrRepository(std::shared_ptr<OmrApiService> api, HiveService& hive,
                             TitleSource titles)
    : api_(std::move(api)), hive_(hive), titles_(std::move(titles)) {
    if (!titles_)
        titles_ = [](QByteArray page) { return TitleExtractor::fromBytes(std::move(page)); };
}

OmrRepository::~OmrRepository() = default;

QString OmrRepository::originId(const QByteArray& firstPage) {
    return QString::fromLatin1(
        QCryptographicHash::hash(firstPage, QCryptographicHash::Sha256).toHex());
}

Task<OmrResult> OmrRepository::processMultiple(QList<QByteArray> pages, PageCallback onPage,
                                               OmrProvider engine, JobCallback onJob) {
    // Checked before anything starts, because first() below must not be called on an empty list.
    if (pages.isEmpty()) throw OmrArgumentError(QStringLiteral("No images to process"));
    // The local share keeps the service alive across the awaits below.
    const auto api = api_;
    const QString hash = originId(pages.first());
    auto pending = std::make_shared<PendingTitle>();
    // Started without awaiting, so the title is worked out while the pages are being recognised;
    // pending stays alive through the shared pointer even if the loop below throws.
    fireAndForget(runTitle(pending, titles_(pages.first())), "OmrRepository");

    const int count = int(pages.size());
    QStringList xmls;
    qint64 processingMs = 0;
    for (int i = 0; i < count; ++i) {
        // Pages are reported from 1, before their job starts: three pages give (1, 3), (2, 3), (3,
        // 3).
        if (onPage) onPage(i + 1, count);
        auto recognising = api->processJob(pages.at(i), engine, onJob);
        const OmrResult page = co_await std::move(recognising);
        xmls.append(page.musicXml);
        // Adds up the times reported for the pages, so 1200 and 800 give 2000; the waiting between
        // them is not counted.
        processingMs += page.processingMs;
    }
    // All pages are recognised by now, so their bytes are let go before the remaining awaits.
    pages.clear();

    auto titling = titleOf(pending);
    const QString title = co_await std::move(titling);
    const QString merged = MusicXmlMerger::merge(xmls);
    auto saving = hive_.saveScan(hash, merged, title);
    const QString key = co_await std::move(saving);
    // Counted after the save has completed, so a scan that fails earlier is not reported.
    Analytics::instance().scanCompleted(count);
    Analytics::instance().scoreImported(QStringLiteral("scan"));
    co_return OmrResult{merged, engine, processingMs, hash, key};
}

Task<OmrResult> OmrRepository::appendPage(QString currentMusicXml, QString originId,
                                          QByteArray pageBytes, PercentCallback onPercent,
                                          OmrProvider engine, QString scoreId) {
    const auto api = api_;
    log::writeRaw(
        QStringLiteral("[OmrRepository] appendPage calling API (bytes=%1)").arg(pageBytes.size()));
    auto recognising = api->processImage(std::move(pageBytes), engine, std::move(onPercent));
    const OmrResult page = co_await std::move(recognising);
    log::writeRaw(QStringLiteral("[OmrRepository] appendPage API returned xmlLen=%1")
                      .arg(page.musicXml.size()));
    // The order matters: the existing music comes first, the new page after it.
    const QString merged = MusicXmlMerger::merge({currentMusicXml, page.musicXml});
    log::writeRaw(QStringLiteral("[OmrRepository] merged xml length=%1").arg(merged.size()));

    QString title;
    // updateScan is handed a title along with the music, so the record's present one is looked up
    // and passed back. When no record has this id, the title passed is null.
    for (const QVariantMap& record : hive_.getAllScans()) {
        if (record.value(QStringLiteral("id")).toString() != scoreId) continue;
        title = record.value(QStringLiteral("title")).toString();
        break;
    }
    auto updating = hive_.updateScan(scoreId, merged, title);
    co_await std::move(updating);
    log::writeRaw(QStringLiteral("[OmrRepository] appended page saved to the local store (id=%1)")
                      .arg(scoreId));
    Analytics::instance().scanCompleted(1);
    std::optional<QString> hash;
    // Only a null origin leaves the hash unset; an empty but non-null text is still carried into
    // the result.
    if (!originId.isNull()) hash = originId;
    co_return OmrResult{merged, engine, page.processingMs, hash, scoreId};
}

}  // namespace md
