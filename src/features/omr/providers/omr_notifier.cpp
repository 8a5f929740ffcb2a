/*
 * Holds the application's open score and runs the recognitions that replace it, with their
 * progress in a separate holder. Setting, resetting or starting a run raises generation_, and a
 * run compares it with the number it took at its start before touching shared state, so late
 * reports and results of a replaced run fall away. processMultiple turns failures into an error
 * state, while appendPage puts the previous state back and rethrows. The repository has to be
 * installed before a run, or the run fails.
 */
#include "features/omr/providers/omr_notifier.h"

#include "core/crashlytics.h"
#include "core/errors.h"
#include "core/log.h"
#include "hive/hive_service.h"
#include "network/server_not_set_up.h"

namespace md {
namespace {
void logLine(const QString& message) {
    log::write(QStringLiteral("OmrNotifier"), message);
}

// Read once at the start of a run, so a changed preference takes effect with the next one.
OmrProvider chosenEngine() {
    const QString name = HiveService::instance().getPrefOr<QString>(QStringLiteral("omr_provider"),
                                                                    QStringLiteral("audiveris"));
    return omrProviderFromString(name);
}

// An exception_ptr cannot be read directly, so it is rethrown here to reach the text.
QString describe(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& err) {
        return errorText(err);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
}  // namespace

OmrNotifier& OmrNotifier::instance() {
    static OmrNotifier n;
    return n;
}

OmrProgressNotifier& OmrNotifier::progress() {
    static OmrProgressNotifier p;
    return p;
}

void OmrNotifier::setRepository(std::shared_ptr<OmrBackend> repository) {
    repo_ = std::move(repository);
}

void OmrNotifier::setResult(OmrResult result) {
    // Raised before the state changes, so a running recognition is already outdated when listeners
    // hear of the new score.
    ++generation_;
    OmrState s;
    s.result = std::move(result);
    setState(std::move(s));
}

void OmrNotifier::reset() {
    ++generation_;
    setState(OmrState{});
}

// The upper bounds are exclusive: 9 still gives the connecting text, 10 the preprocessing one, and
// 95 or more the last. Negative values fall into the first step.
QString OmrNotifier::percentMessage(int percent) {
    if (percent < 10) return QStringLiteral("Connecting to OMR engine…");
    if (percent < 20) return QStringLiteral("Preprocessing page layout…");
    if (percent < 35) return QStringLiteral("Detecting staff lines…");
    if (percent < 50) return QStringLiteral("Recognising musical symbols…");
    if (percent < 65) return QStringLiteral("Mapping pitches and rhythms…");
    if (percent < 80) return QStringLiteral("Building MusicXML tree…");
    if (percent < 95) return QStringLiteral("Validating score structure…");
    return QStringLiteral("Finalising score…");
}

Task<> OmrNotifier::processMultiple(QList<CapturedImage> pages) {
    const quint64 generation = ++generation_;
    const OmrProvider engine = chosenEngine();
    OmrState loading;
    loading.kind = OmrState::Kind::loading;
    setState(loading);
    progress().set(OmrProgress{0, int(pages.size()), QStringLiteral("Preparing images..."), true});

    // Filled in aside and published once after the try block. Its kind starts as data, so success
    // only has to add the result.
    OmrState next;
    try {
        if (!repo_) throw StateError(QStringLiteral("Score recognition is not available."));
        QList<QByteArray> bytes;
        bytes.reserve(pages.size());
        for (const auto& p : pages) bytes.append(p.bytes);
        // Captures the generation by value, so each report is measured against the run it belongs
        // to.
        OmrBackend::PageCallback onPage = [this, generation](int page, int count) {
            if (generation != generation_) return;
            progress().set(OmrProgress{
                page, count, QStringLiteral("Recognising page %1 of %2…").arg(page).arg(count),
                true});
        };
        // The page's own job as its document reports it, so the screen follows the server.
        OmrBackend::JobCallback onJob = [this, generation](int percent, bool queued) {
            if (generation != generation_) return;
            OmrProgress p = progress().state();
            // Job reports count only in page mode and once a page has begun, that is from current
            // = 1.
            if (!p.pageMode || p.current < 1) return;
            // Only the two job fields change in the copy, so the page and message set by onPage
            // stay. A percent of 120 is stored as 100.
            p.jobPercent = std::clamp(percent, 0, 100);
            p.jobQueued = queued;
            progress().set(p);
        };
        auto repo = repo_;  // keeps the repository alive while it works
        auto task =
            repo->processMultiple(std::move(bytes), std::move(onPage), engine, std::move(onJob));
        OmrResult result = co_await std::move(task);
        next.result = std::move(result);
    } catch (const std::exception& e) {
        next.kind = OmrState::Kind::error;
        next.error = errorText(e);
        next.serverNotSetUp = isServerNotSetUp(e);
        logLine(QStringLiteral("processMultiple failed: ") + next.error);
    }
    // Checked after a failure too, so the error of a replaced run does not cover the newer score.
    if (generation != generation_) {
        logLine(QStringLiteral(
            "processMultiple finished after it was replaced; the holder is left as it is"));
        co_return;
    }
    setState(std::move(next));
}

Task<> OmrNotifier::appendPage(QString scoreId, QString originId, CapturedImage image,
                               QString currentMusicXml) {
    const quint64 generation = ++generation_;
    const OmrProvider engine = chosenEngine();
    // Copied before the loading state overwrites it; a failed append puts this score back.
    const OmrState previous = state();
    OmrState loading;
    loading.kind = OmrState::Kind::loading;
    setState(loading);
    progress().set(OmrProgress{0, 100, percentMessage(0), false});
    // The length is logged here because the text is moved into the repository call below.
    logLine(QStringLiteral("appendPage start — scanId=%1, xmlLen=%2")
                .arg(scoreId)
                .arg(currentMusicXml.size()));

    std::exception_ptr failure;
    try {
        if (!repo_) throw StateError(QStringLiteral("Score recognition is not available."));
        OmrBackend::PercentCallback onPercent = [this, generation](int p) {
            if (generation != generation_) return;
            progress().set(OmrProgress{p, 100, percentMessage(p), false});
        };
        // A local owner, so setRepository can swap the member while this run is waiting.
        auto repo = repo_;
        auto task = repo->appendPage(std::move(currentMusicXml), std::move(originId),
                                     std::move(image.bytes), std::move(onPercent), engine,
                                     std::move(scoreId));
        OmrResult result = co_await std::move(task);
        logLine(QStringLiteral("appendPage success — newXmlLen=%1").arg(result.musicXml.size()));
        // A replaced run still returns normally to its caller; only the holder is left alone.
        if (generation == generation_) {
            OmrState done;
            done.result = std::move(result);
            setState(std::move(done));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The old state is back before the exception leaves, so a caller that handles it already sees
    // the previous score. Failures of replaced runs are recorded and rethrown as well.
    if (failure) {
        const QString text = describe(failure);
        const QString stack;  // no stack traces in this build
        logLine(QStringLiteral("appendPage ERROR: ") + text + QLatin1Char('\n') + stack);
        Crashlytics::instance().recordError(text, stack);
        if (generation == generation_) setState(previous);
        std::rethrow_exception(failure);
    }
}

}  // namespace md
