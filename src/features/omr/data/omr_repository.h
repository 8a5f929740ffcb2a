// Pages of printed music into one saved score: each page recognised as its
// own server job, strictly one after another, the pages merged, a title
// guessed from the first page, and the score saved as a new record. Also
// appends one more recognised page to a saved score.
#pragma once
#include <QByteArray>
#include <QList>
#include <functional>
#include <memory>

#include "core/errors.h"
#include "features/omr/data/omr_api_service.h"
#include "features/omr/providers/omr_notifier.h"

namespace md {

class HiveService;
class RestClient;

// The invalid argument of an empty page list.
class OmrArgumentError : public AppError {
public:
    using AppError::AppError;
};

class OmrRepository final : public OmrBackend {
public:
    using TitleSource = std::function<Task<QString>(QByteArray firstPage)>;

    // A REST client of its own and the process's job-document source.
    OmrRepository();
    // `titles` null: TitleExtractor::fromBytes.
    OmrRepository(std::shared_ptr<OmrApiService> api, HiveService& hive, TitleSource titles = {});
    ~OmrRepository() override;

    Task<OmrResult> processMultiple(QList<QByteArray> pages, PageCallback onPage,
                                    OmrProvider engine, JobCallback onJob = {}) override;
    Task<OmrResult> appendPage(QString currentMusicXml, QString originId, QByteArray pageBytes,
                               PercentCallback onPercent, OmrProvider engine,
                               QString scoreId) override;

    // SHA-256 of the bytes in lower-case hexadecimal.
    static QString originId(const QByteArray& firstPage);

private:
    std::unique_ptr<RestClient> ownClient_;
    std::shared_ptr<OmrApiService> api_;
    HiveService& hive_;
    TitleSource titles_;
};

}  // namespace md
