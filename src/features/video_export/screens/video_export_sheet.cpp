/*
 * Builds a sheet of plain text whose content is fixed when it is constructed. The constructor
 * reads the score, view and playback state once, turns it into lines in summary_, then makes one
 * label per line, so the labels and summary() show the same text. Nothing here subscribes to the
 * notifiers: a change made while the sheet is open does not appear until a new sheet is built.
 */
#include "features/video_export/screens/video_export_sheet.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/theme/app_fonts.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/playback/playback_notifier.h"
#include "features/score_viewer/data/instrument_icon_svg.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"

namespace md {

// Every ordinal other than 0 and 1, even one out of range, gives "Piano roll". The numbers must
// match the order of the view mode that the constructor casts to int.
QString videoLayoutName(int ordinal) {
    switch (ordinal) {
        case 0:
            return QStringLiteral("Sheet");
        case 1:
            return QStringLiteral("Combined");
        default:
            return QStringLiteral("Piano roll");
    }
}

VideoExportSheet::VideoExportSheet(QWidget* parent)
    : VideoExportSheet(OmrNotifier::instance(), ScoreViewerNotifier::instance(),
                       PlaybackNotifier::instance(), parent) {}

VideoExportSheet::VideoExportSheet(OmrNotifier& scores, ScoreViewerNotifier& viewer,
                                   PlaybackNotifier& playback, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("video-export-sheet"));
    const bool hasScore = scores.state().hasResult();
    const PlaybackState& p = playback.state();
    if (hasScore) {
        summary_ << viewer.state().scoreTitle
                 << QStringLiteral("Layout: ") + videoLayoutName(int(viewer.state().viewMode))
                 << QStringLiteral("Audio: ") + instrumentLabel(p.instrument) +
                        QStringLiteral(" · ") + QString::number(p.bpm) + QStringLiteral(" BPM");
    } else {
        summary_ << QStringLiteral("No score loaded.");
    }
    // Added in both cases, so the list is never empty and this notice is its last line: the fourth
    // with a score, the second without.
    summary_ << QStringLiteral("Video export is not available yet.");

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 28);
    column->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Export Video"), this);
    title->setFont(AppFonts::font(AppFonts::display, 18, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: white;"));
    column->addWidget(title);
    for (int i = 0; i < summary_.size(); ++i) {
        auto* line = new QLabel(summary_[i], this);
        line->setWordWrap(true);
        // The notice is styled by its position, so a line appended after it would take over its
        // colour and size.
        const bool last = i == summary_.size() - 1;
        line->setFont(AppFonts::font(AppFonts::body, last ? 13 : 14,
                                     i == 0 && hasScore ? QFont::DemiBold : QFont::Normal));
        line->setStyleSheet(last ? QStringLiteral("color: #F3C969; padding-top: 8px;")
                                 : QStringLiteral("color: #9CA3AF;"));
        column->addWidget(line);
    }
}

}  // namespace md
