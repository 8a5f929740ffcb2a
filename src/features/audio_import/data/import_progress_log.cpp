/*
 * Builds the log lines and short texts shown while an import runs. Each state goes to onState,
 * which starts a fresh log when the phase changes and then lets _inject or _download append what
 * is new since the last state. The last milestone, message and percent are remembered between
 * calls, so a repeated state adds nothing and returns false. The functions after the class's
 * methods keep no state.
 */
#include "features/audio_import/data/import_progress_log.h"

#include <cmath>

#include "features/audio_import/data/link/link_rules.h"

namespace md {
namespace {

// The keys are percentages in rising order; _inject appends in table order, so that order is also
// the order of the log.
const QList<QPair<int, QString>>& transcribeMilestones() {
    static const QList<QPair<int, QString>> table{
        {0, QStringLiteral("Connecting to transcription engine\u2026")},
        {5, QStringLiteral("Uploading your audio\u2026")},
        {10, QStringLiteral("Analysing the recording\u2026")},
        {25, QStringLiteral("Detecting pitches and melody contours\u2026")},
        {40, QStringLiteral("Tracking note onsets and durations\u2026")},
        {55, QStringLiteral("Converting to MIDI\u2026")},
        {70, QStringLiteral("Building your score\u2026")},
        {85, QStringLiteral("Checking bar alignments\u2026")},
    };
    return table;
}

const QList<QPair<int, QString>>& splitMilestones() {
    static const QList<QPair<int, QString>> table{
        {0, QStringLiteral("Connecting to processing engine\u2026")},
        {5, QStringLiteral("Uploading your audio\u2026")},
        {10, QStringLiteral("Loading the separation model\u2026")},
        {20, QStringLiteral("Preparing audio for analysis\u2026")},
        {30, QStringLiteral("Separating drums and bass\u2026")},
        {50, QStringLiteral("Separating vocals and melody\u2026")},
        {70, QStringLiteral("Balancing and cleaning up each track\u2026")},
        {85, QStringLiteral("Packaging your stems\u2026")},
    };
    return table;
}

}  // namespace

// Takes the lines whose key lies above last and not above progress, so a jump skips none. In the
// transcribing table, last = 5 and progress = 30 take the lines of 10 and 25, and last becomes 30.
// A start value of -1 lets key 0 match at progress 0; progress that falls back adds nothing and
// leaves last as it was.
bool ImportProgressLog::_inject(const QList<QPair<int, QString>>& table, int progress, int& last) {
    QStringList taken;
    for (const auto& [key, line] : table)
        if (last < key && key <= progress) taken.append(line);
    if (taken.isEmpty()) return false;
    lines_ += taken;
    last = progress;
    return true;
}

bool ImportProgressLog::_download(const AudioImportDownloading& d) {
    QStringList taken;
    // After a reset the optional is empty and differs from any text, so the first message is
    // logged even if it is an empty string. A new message also restarts the percent steps.
    if (d.message != lastDownloadMessage_) {
        lastDownloadMessage_ = d.message;
        taken.append(d.message);
        lastDownloadPercent_ = -1;
    }
    if (d.progress) {
        const int q = int(std::floor(*d.progress * 100));
        if (q >= lastDownloadPercent_ + 10) {
            // Rounding down to tens keeps the steps on a fixed grid: with 20 logged last, 37
            // passes the test, is logged as 30, and the next line comes at 40.
            const int v = q / 10 * 10;
            lastDownloadPercent_ = v;
            QString line = QString::number(v) + QStringLiteral("% downloaded  (") +
                           formatBytes(d.receivedBytes);
            if (d.totalBytes) line += QStringLiteral(" of ") + formatBytes(*d.totalBytes);
            taken.append(line + QLatin1Char(')'));
        }
    }
    lines_ += taken;
    return !taken.isEmpty();
}

bool ImportProgressLog::onState(const AudioImportState& state) {
    bool changed = false;
    // True only on a change of phase. The callers then reset that phase's own counters, without
    // which a second run would miss the lines the first one had reached.
    auto enter = [&](const char* name) {
        if (phase_ == QLatin1String(name)) return false;
        phase_ = QString::fromLatin1(name);
        lines_.clear();
        changed = true;
        return true;
    };
    if (const auto* t = std::get_if<AudioImportTranscribing>(&state)) {
        if (enter("transcribing")) lastTranscribeMilestone_ = -1;
        // With |= the right side runs even when changed is already true; a short-circuiting ||
        // would skip the first lines of a new phase.
        changed |= _inject(transcribeMilestones(), t->progress, lastTranscribeMilestone_);
    } else if (const auto* s = std::get_if<AudioImportSplitting>(&state)) {
        if (enter("splitting")) lastSplitMilestone_ = -1;
        changed |= _inject(splitMilestones(), s->progress, lastSplitMilestone_);
    } else if (const auto* d = std::get_if<AudioImportDownloading>(&state)) {
        if (enter("downloading")) {
            lastDownloadMessage_.reset();
            lastDownloadPercent_ = -1;
            lines_ = QStringList{QStringLiteral("Fetching audio from link\u2026")};
        }
        changed |= _download(*d);
    } else {
        // The lines stay, so the finished log can still be read, but the next working state counts
        // as entering its phase anew, even if it is the same phase as before.
        phase_.reset();
    }
    return changed;
}

QString splittingSubtitle(int p) {
    if (p <= 0)
        return QStringLiteral("Isolating audio components using neural source separation\u2026");
    // The upper bounds are exclusive: 19 is still loading, 20 is pass 1. The bounds 20, 50, 70 and
    // 85 are also keys of the splitting table, so subtitle and log move on together.
    if (p < 20) return QStringLiteral("Loading demucs neural network weights\u2026");
    if (p < 50) return QStringLiteral("Running source separation pass 1/2\u2026");
    if (p < 70) return QStringLiteral("Running source separation pass 2/2\u2026");
    if (p < 85) return QStringLiteral("Reconstructing audio channels\u2026");
    return QStringLiteral("Encoding and exporting stems\u2026");
}

QString transcribingSubtitle(int p) {
    if (p <= 0) return QStringLiteral("Extracting pitches and converting to notation\u2026");
    // These bounds match keys of the transcribing table in the same way.
    if (p < 25) return QStringLiteral("Extracting spectrogram features\u2026");
    if (p < 40) return QStringLiteral("Estimating pitch contours\u2026");
    if (p < 55) return QStringLiteral("Detecting onsets and durations\u2026");
    if (p < 70) return QStringLiteral("Mapping frequencies to MIDI\u2026");
    if (p < 85) return QStringLiteral("Building MusicXML node tree\u2026");
    return QStringLiteral("Validating time signatures\u2026");
}

QString percentText(std::optional<double> fraction) {
    if (!fraction) return QStringLiteral("Starting\u2026");
    // Rounds to the nearest percent, so 0.996 already shows as 100%.
    return QString::number(std::lround(*fraction * 100)) + QLatin1Char('%');
}

QString cleanErrorMessage(const QString& message) {
    QString text = message;
    if (text.startsWith(QLatin1String("NetworkException"))) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        // Cuts after the first colon, so "NetworkException: a: b" becomes "a: b". When the colon
        // is the last character the text is kept, as cutting would leave no message at all.
        if (colon >= 0 && colon < text.size() - 1) text = text.mid(colon + 1);
    }
    return text.trimmed();
}

}  // namespace md
