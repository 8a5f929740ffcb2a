// The progress view's words: the log written from the flow's state changes
// by fixed milestone tables, the subtitles by progress, the percent text
// and the cleaned error message. Plain logic; the screen only shows it.
#pragma once
#include <QString>
#include <QStringList>
#include <optional>

#include "features/audio_import/data/models/audio_import_state.h"

namespace md {

class ImportProgressLog {
public:
    // Applies one state change; true when lines were added or replaced.
    bool onState(const AudioImportState& state);

    const QStringList& lines() const { return lines_; }
    const std::optional<QString>& phase() const { return phase_; }

private:
    bool _inject(const QList<QPair<int, QString>>& table, int progress, int& last);
    bool _download(const AudioImportDownloading& d);

    QStringList lines_;
    std::optional<QString> phase_;
    std::optional<QString> lastDownloadMessage_;
    int lastDownloadPercent_ = -1;
    int lastSplitMilestone_ = -1;
    int lastTranscribeMilestone_ = -1;
};

QString splittingSubtitle(int progress);
QString transcribingSubtitle(int progress);
// "Starting…" without a fraction, else the rounded percent and "%".
QString percentText(std::optional<double> fraction);
// Drops a leading "NetworkException…:" and trims.
QString cleanErrorMessage(const QString& message);

}  // namespace md
