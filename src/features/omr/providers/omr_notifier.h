// The one open score of the application (omrProvider) and the progress of a
// running recognition (omrProgressProvider). Set before "/score" or
// "/training" opens; read by the viewer, playback, the library and practice.
#pragma once
#include <QString>
#include <memory>
#include <optional>
#include <variant>

#include "core/async.h"
#include "core/notifier.h"
#include "features/omr/data/models/omr_result.h"

namespace md {

// The recognition back end the holder hands pages to (OmrRepository in the app).
class OmrBackend {
public:
    virtual ~OmrBackend() = default;
    using PageCallback = std::function<void(int page, int pageCount)>;
    using PercentCallback = std::function<void(int percent)>;
    // Each report of the running page's job document.
    using JobCallback = std::function<void(int percent, bool queued)>;
    virtual Task<OmrResult> processMultiple(QList<QByteArray> pages, PageCallback onPage,
                                            OmrProvider engine, JobCallback onJob = {}) = 0;
    virtual Task<OmrResult> appendPage(QString currentMusicXml, QString originId,
                                       QByteArray pageBytes, PercentCallback onPercent,
                                       OmrProvider engine, QString scoreId) = 0;
};

// Loading, data (with or without a result) or an error with its text.
struct OmrState {
    enum class Kind { data, loading, error };
    Kind kind = Kind::data;
    std::optional<OmrResult> result;  // meaningful when kind == data
    QString error;                    // meaningful when kind == error
    bool serverNotSetUp = false;      // the error: no server to ask, so no retry helps
    QString stackTrace;
    bool operator==(const OmrState&) const = default;

    bool isLoading() const { return kind == Kind::loading; }
    bool hasResult() const { return kind == Kind::data && result.has_value(); }
};

class OmrProgressNotifier : public Notifier<OmrProgress> {
public:
    void set(OmrProgress p) { setState(std::move(p)); }
};

class OmrNotifier : public Notifier<OmrState> {
public:
    // The process-wide holder (omrProvider).
    static OmrNotifier& instance();
    static OmrProgressNotifier& progress();  // omrProgressProvider

    // Installs the repository (the recognition subsystem's; tests hand a fake).
    void setRepository(std::shared_ptr<OmrBackend> repository);

    // Each of these four starts a new generation: a run that an older
    // generation started still finishes (its record is saved) but no longer
    // touches the holder or the progress.
    void setResult(OmrResult result);
    void reset();
    Task<> processMultiple(QList<CapturedImage> pages);
    Task<> appendPage(QString scoreId, QString originId, CapturedImage image,
                      QString currentMusicXml);

    static QString percentMessage(int percent);

private:
    std::shared_ptr<OmrBackend> repo_;
    quint64 generation_ = 0;
};

}  // namespace md
