/*
 * Holds the import flow's state for picked, recorded and handed-over audio, and supplies the
 * generation handling that the link downloads also build on. An entry point calls _begin for a
 * number and reports through _set with it, so results of a replaced flow are dropped. pickAudio
 * calls _begin only once a file is chosen, which leaves the current flow alone when the picker is
 * cancelled. Both _begin and _set clear handedOver_, so the hand-over methods raise it last.
 */
#include "features/audio_import/providers/audio_import_notifier.h"

#include <QFileInfo>

#include "core/outside_file.h"
#include "features/audio_import/data/link/yt_dlp_video_site_client.h"
#include "features/audio_import/providers/audio_import_lines.h"
#include "hive/hive_service.h"
#include "network/dio_network_client.h"
#include "network/network_exception.h"
#include "shared/utils/audio_trimmer.h"

namespace md {

using namespace audio_import_lines;

namespace {

// Never destroyed: its REST client must not outlive the event loop at exit.
std::unique_ptr<AudioImportNotifier>& instanceSlot() {
    static auto* slot = new std::unique_ptr<AudioImportNotifier>();
    return *slot;
}

}  // namespace

// Fills in just the services the caller left empty, so a test can replace one and keep the rest.
// The picker has no default and may stay null.
AudioImportNotifier::AudioImportNotifier(AudioImportNotifierDeps deps)
    : Notifier<AudioImportState>(AudioImportIdle{}), deps_(std::move(deps)) {
    if (!deps_.repo) {
        AudioImportApiDeps api;
        api.client = std::make_shared<DioNetworkClient>();
        api.timers = deps_.timers;
        deps_.repo =
            std::make_shared<AudioImportRepository>(std::make_shared<AudioImportApiService>(api));
    }
    _repo = deps_.repo;
    if (!deps_.trim)
        deps_.trim = [](QByteArray bytes, std::chrono::milliseconds start,
                        std::chrono::milliseconds end) {
            return AudioTrimmer::trim(std::move(bytes), start, end);
        };
    if (!deps_.videoSites)
        deps_.videoSites = [] { return std::make_unique<YtDlpVideoSiteClient>(); };
    if (!deps_.music) deps_.music = std::make_shared<HttpMusicServiceLookup>();
}

AudioImportNotifier::~AudioImportNotifier() {
    _begin();
}

AudioImportNotifier& AudioImportNotifier::instance() {
    // Built on first use with default services, so install() has to run before the first call if
    // those defaults are not wanted.
    if (!instanceSlot()) instanceSlot() = std::make_unique<AudioImportNotifier>();
    return *instanceSlot();
}

// Destroys the previous notifier, so a reference taken from instance() earlier must not be used
// afterwards. After installing null, the next instance() call builds a default one.
void AudioImportNotifier::install(std::unique_ptr<AudioImportNotifier> notifier) {
    instanceSlot() = std::move(notifier);
}

quint64 AudioImportNotifier::_begin() {
    handedOver_ = false;
    // Raised before the abort hook runs, so whatever the ending download still tries to set
    // already counts as outdated.
    const quint64 generation = ++generation_;
    if (abortDownload_) {
        auto abort = std::move(abortDownload_);
        // A moved-from std::function has no guaranteed content, so the member is emptied
        // explicitly before the hook is called.
        abortDownload_ = nullptr;
        abort();  // closes the running download before anything new starts
    }
    return generation;
}

void AudioImportNotifier::_set(quint64 generation, AudioImportState next) {
    // Returns before touching handedOver_, so a late result from an old flow cannot cancel a newer
    // hand-over.
    if (!_isCurrent(generation)) return;
    handedOver_ = false;
    setState(std::move(next));
}

QString AudioImportNotifier::errorMessageOf(const std::exception& e) {
    if (const auto* network = dynamic_cast<const NetworkException*>(&e)) return network->message();
    return errorText(e);
}

TranscriptionProvider AudioImportNotifier::_readSavedTranscriptionProvider() const {
    const HiveService& hive = HiveService::instance();
    // The preference cannot be read while the store is closed, so a fixed default is used instead
    // of failing.
    if (!hive.isOpen()) return TranscriptionProvider::pianoTranscription;
    return transcriptionProviderFromWire(hive.getPrefOr<QString>(kTranscriptionProviderPref, {}));
}

TranscriptionEngraver AudioImportNotifier::_readSavedEngraver() const {
    const HiveService& hive = HiveService::instance();
    if (!hive.isOpen()) return TranscriptionEngraver::musescoreRaw;
    return transcriptionEngraverFromWire(hive.getPrefOr<QString>(kTranscriptionEngraverPref, {}));
}

// A thrown std::exception becomes an empty result plus a log line, so the caller handles a failed
// trim as a missing value and not as an error.
Task<std::optional<QByteArray>> AudioImportNotifier::_trim(const QByteArray& bytes,
                                                           std::chrono::milliseconds start,
                                                           std::chrono::milliseconds end) {
    try {
        auto trimming = deps_.trim(bytes, start, end);
        auto trimmed = co_await std::move(trimming);
        co_return trimmed;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("local trim failed: ") + errorText(e));
        co_return std::nullopt;
    }
}

// ---- files and recordings ------------------------------------------------

Task<> AudioImportNotifier::pickAudio() {
    // The flag stays set through the picker and the reading of the file, so a second call in that
    // time does nothing. Each way out below has to clear it, or later picks would be ignored.
    if (_isPicking) co_return;
    if (!deps_.picker) {
        logLine(QStringLiteral("No file picker on this platform"));
        co_return;
    }
    _isPicking = true;
    std::optional<QString> path;
    try {
        auto picking = deps_.picker->pickAudioFile();
        path = co_await std::move(picking);
    } catch (...) {
        _isPicking = false;
        throw;
    }
    if (!path || path->isEmpty()) {
        _isPicking = false;
        co_return;
    }
    const QFileInfo info(*path);
    const quint64 generation = _begin();
    // Checked from the file's metadata, so an oversized file is refused before its content is
    // loaded. The limit is passed to the reader as well.
    if (info.size() > kMaxImportAudioBytes) {
        _isPicking = false;
        _set(generation,
             AudioImportError(
                 QStringLiteral("\u201C%1\u201D is larger than 25 MB. Please choose a shorter "
                                "recording.")
                     .arg(info.fileName()),
                 AudioImportIdle{}));
        co_return;
    }
    try {
        auto reading = readOutsideFileInBackground(*path, kMaxImportAudioBytes);
        QByteArray bytes = co_await std::move(reading);
        logLine(QStringLiteral("Picked file: ") + info.fileName() + QStringLiteral(", size: ") +
                QString::number(bytes.size()) + QStringLiteral(" bytes"));
        // If another operation started during the read, the generation no longer matches and these
        // bytes are dropped.
        _set(generation, AudioImportPicked{info.fileName(), std::move(bytes), false});
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Picked file could not be read: ") + errorText(e));
        _set(generation, AudioImportError(errorMessageOf(e), AudioImportIdle{}));
    }
    _isPicking = false;
}

void AudioImportNotifier::pickRecorded(QByteArray bytes) {
    logLine(QStringLiteral("Recorded clip: recording.m4a, size: ") + QString::number(bytes.size()) +
            QStringLiteral(" bytes"));
    const quint64 generation = _begin();
    _set(generation, AudioImportPicked{QStringLiteral("recording.m4a"), std::move(bytes), false});
}

void AudioImportNotifier::handOver(QString fileName, QByteArray bytes) {
    if (bytes.size() > kMaxImportAudioBytes) return handOverTooLarge(std::move(fileName));
    const quint64 generation = _begin();
    _set(generation, AudioImportPicked{std::move(fileName), std::move(bytes), false});
    // Has to follow _set, which clears the flag.
    handedOver_ = true;
}

// Raises the flag for the error too, so the screen that opens next keeps the message instead of
// resetting it.
void AudioImportNotifier::handOverTooLarge(QString fileName) {
    const quint64 generation = _begin();
    _set(generation,
         AudioImportError(
             QStringLiteral("\u201C%1\u201D is larger than 25 MB. Please choose a shorter "
                            "recording.")
                 .arg(fileName),
             AudioImportIdle{}));
    handedOver_ = true;
}

// Reading the flag also clears it: the first call after a hand-over returns true, a second one
// false.
bool AudioImportNotifier::takeHandOver() {
    const bool kept = handedOver_;
    handedOver_ = false;
    return kept;
}

void AudioImportNotifier::retry() {
    // A copy, because _set replaces the state while error still points into the old one.
    const AudioImportState now = state();
    const quint64 generation = _begin();
    if (const auto* error = std::get_if<AudioImportError>(&now)) {
        _set(generation, error->previousState());
    } else {
        _set(generation, AudioImportIdle{});
    }
}

AudioImportState AudioImportNotifier::reset() {
    const quint64 generation = _begin();
    _set(generation, AudioImportIdle{});
    return state();
}

}  // namespace md
