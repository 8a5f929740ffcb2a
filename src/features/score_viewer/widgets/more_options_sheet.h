// The settings and actions that do not fit on the panel: metronome,
// background playback and instrument; the score's zoom; file export in five
// formats and the video export. One export at a time per sheet; messages
// appear only while the sheet is still open.
#pragma once
#include <QPointer>
#include <QWidget>
#include <optional>
#include <set>

#include "features/score_viewer/widgets/viewer_controls_deps.h"

class QLabel;
class QCheckBox;

namespace md {

class FormatButton;
class ExportButton;
class InstrumentMenuButton;
class ToggleSwitch;
class StepperButton;
class Tappable;

class MoreOptionsSheet : public QWidget {
public:
    MoreOptionsSheet(ViewerControlsDeps deps, QWidget* parent = nullptr);

    ExportFormat selectedFormat() const { return selectedFormat_; }
    bool isExporting(ExportFormat format) const { return exporting_.count(format) != 0; }
    void selectFormat(ExportFormat format);
    // Pops up the format menu (as a tap on the format button does) and returns it.
    QMenu* openFormatMenu();
    void tapExport();
    void tapExportVideo();
    void tapZoomOut();
    void tapZoomIn();
    bool canZoomOutNow() const;
    bool canZoomInNow() const;
    QString zoomText() const;
    void tapMetronome();
    void setBackgroundPlayback(bool enabled);
    bool metronomeShown() const;
    bool backgroundShown() const;
    bool hasExportControls() const;
    bool formatButtonEnabled() const;
    bool exportButtonBusy() const;
    QString formatSubtitle() const;
    InstrumentMenuButton* instrumentButton() const { return instrument_; }
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void afterFirstPaint();
    void holdExportPageFor(const QString& musicXml);
    static Task<> runExport(QPointer<MoreOptionsSheet> self, ScoreExporter exporter,
                            QVariantMap data, ExportRequest request);

    ViewerControlsDeps deps_;
    // The export page kept ready while the sheet is open, engraving the
    // score text it was given.
    std::shared_ptr<void> exportPageHold_;
    std::optional<QString> exportPageXml_;
    // The page is asked for once the sheet has been drawn.
    bool painted_ = false;
    QWidget* body_ = nullptr;
    ExportFormat selectedFormat_ = ExportFormat::audio;
    std::set<ExportFormat> exporting_;

    ToggleSwitch* metronome_ = nullptr;
    ToggleSwitch* background_ = nullptr;
    InstrumentMenuButton* instrument_ = nullptr;
    StepperButton* zoomOut_ = nullptr;
    StepperButton* zoomIn_ = nullptr;
    QLabel* zoom_ = nullptr;
    QWidget* exportControls_ = nullptr;
    QLabel* noScore_ = nullptr;
    FormatButton* format_ = nullptr;
    ExportButton* export_ = nullptr;
};

// Opens the sheet over `context`, scroll-controlled, dark, radius 24.
void showMoreOptionsSheet(QWidget* context, ViewerControlsDeps deps);

}  // namespace md
