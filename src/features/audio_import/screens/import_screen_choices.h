// The audio import screen's own choices, which outlive the flow's states:
// the processing mode of the picked view, the stems of the split view and
// both trim ranges. Plain values; the views read them and call the changes.
#pragma once
#include <QList>
#include <QString>
#include <QVariant>

#include "features/audio_import/data/crop/audio_crop_logic.h"
#include "features/audio_import/data/models/audio_import_state.h"

namespace md {

struct ImportScreenChoices {
    StemModel selectedModel = StemModel::htdemucs;
    bool fullAudio = false;
    bool multiSelect = false;
    QList<StemType> selectedStems;  // in the order of choosing
    CropRange crop;                 // picked view; empty: the whole file
    CropRange stemCrop;             // split view

    void chooseFullAudio() { fullAudio = true; }
    void chooseModel(StemModel model) {
        fullAudio = false;
        selectedModel = model;
    }
    void toggleStem(StemType stem);
    void toggleMultiSelect();
    // Clears both trim ranges when the flow leaves the picked and split
    // states; true when something was cleared.
    bool onFlowState(const AudioImportState& state);

    // "Preview & trim Vocals + Piano" and "vocals+piano".
    QString stemTrimTitle() const;
    QString stemCropperKey() const;
};

// The link a route hands over: it fills the field; only a link the app
// itself pushed with a known source starts the import.
struct RouteLink {
    QString url;
    bool startImport = false;
    bool operator==(const RouteLink&) const = default;
};
RouteLink routeLinkFrom(const QVariant& arguments, bool argumentsFromQuery);

// "4 stems ready  ·  12.3s".
QString stemSummaryText(int stems, qint64 processingMs);
// "5.0 MB".
QString fileSizeText(qint64 bytes);
QString stemMark(StemType stem);
QString stemModelTitle(StemModel model);
QString stemModelDescription(StemModel model);

}  // namespace md
