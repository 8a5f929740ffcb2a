// The two views that ask what to do with the audio: the picked file (trim,
// then transcribe it whole or split it into stems) and the split result
// (choose stems, preview and trim them together, transcribe).
#pragma once
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <map>

#include "features/audio_import/data/crop/audio_cropper_session.h"
#include "features/audio_import/data/models/audio_import_state.h"
#include "features/audio_import/screens/import_screen_choices.h"

class QVBoxLayout;
class QLabel;

namespace md {

class AudioCropper;
class ChoiceCard;
class StemCard;
class MultiSelectPill;

struct ChoiceViewActions {
    std::function<void(StemModel, CropRange)> splitStems;
    std::function<void(CropRange)> transcribeFullAudio;
    std::function<void(QList<StemType>, CropRange)> transcribeStems;
};

class PickedView : public QWidget {
public:
    PickedView(const AudioImportPicked& picked, ImportScreenChoices& choices,
               ChoiceViewActions actions, AudioCropperDeps cropper, QWidget* parent = nullptr);

    QPushButton* actionButton() const { return action_; }
    AudioCropper* cropper() const { return cropper_; }
    // The three cards: full audio, then the models in order.
    QList<ChoiceCard*> cards() const { return cards_; }
    void tapCard(int index);

private:
    void refresh();
    ImportScreenChoices& choices_;
    ChoiceViewActions actions_;
    AudioCropper* cropper_ = nullptr;
    QList<ChoiceCard*> cards_;
    QPushButton* action_ = nullptr;
};

class SplitView : public QWidget {
public:
    SplitView(const AudioImportSplit& split, ImportScreenChoices& choices,
              ChoiceViewActions actions, AudioCropperDeps cropper, QWidget* parent = nullptr);

    QPushButton* transcribeButton() const { return transcribe_; }
    AudioCropper* cropper() const { return cropper_; }
    QString summary() const;
    void tapStem(StemType stem);
    void tapMultiSelect();
    bool stemSelected(StemType stem) const;

private:
    void refresh();
    void _placeCropper();
    AudioImportSplit split_;
    ImportScreenChoices& choices_;
    ChoiceViewActions actions_;
    AudioCropperDeps cropperDeps_;
    QLabel* summary_ = nullptr;
    MultiSelectPill* multi_ = nullptr;
    std::map<StemType, StemCard*> cards_;
    QVBoxLayout* cropperSlot_ = nullptr;
    AudioCropper* cropper_ = nullptr;
    QString cropperKey_;
    QPushButton* transcribe_ = nullptr;
};

}  // namespace md
