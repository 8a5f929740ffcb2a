// "/audio-import": follows the audio import flow, shows one view per state
// (cross-fading between them) and turns the user's choices into the flow's
// operations. When a transcription is done it opens the new score.
#pragma once
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "features/audio_import/data/crop/audio_cropper_session.h"
#include "features/audio_import/data/import_progress_log.h"
#include "features/audio_import/screens/import_screen_choices.h"
#include "features/audio_import/screens/start_views.h"
#include "features/audio_import/widgets/audio_recorder_sheet.h"

namespace md {

class AudioImportNotifier;
class OmrNotifier;
class ViewSwitcher;

struct AudioImportScreenDeps {
    AudioImportNotifier* flow = nullptr;  // the process-wide holder when null
    OmrNotifier* scores = nullptr;        // the current-score holder when null
    std::function<void()> warmUp;         // GET "/health", answer ignored
    // Whether the widget's route took its arguments from the name's query.
    std::function<bool(const QWidget*)> argumentsFromQuery;
    std::function<void(QString route)> replaceRoute;
    std::function<void(const QWidget*)> back;
    // Opens the recorder sheet; the recorded bytes or nothing.
    std::function<Task<std::optional<QByteArray>>(QWidget* over)> record;
    ThumbnailLoader thumbnails;
    AudioCropperDeps cropper;
    std::chrono::milliseconds linkImportDelay{100};
};

class AudioImportScreen : public QWidget {
public:
    static constexpr std::chrono::milliseconds kMaxRecording{300000};

    explicit AudioImportScreen(QVariant routeArguments, AudioImportScreenDeps deps = {},
                               QWidget* parent = nullptr);
    ~AudioImportScreen() override;

    // The key of the view shown: "idle", "trackPicker", "picked", "split",
    // "error" or a progress view's title.
    QString viewKey() const { return key_; }
    QWidget* currentView() const;
    const ImportScreenChoices& choices() const { return choices_; }
    const ImportProgressLog& progressLog() const { return log_; }
    QString linkText() const { return linkText_; }

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void _afterFirstFrame();
    void _onFlowChanged();
    void _showState(const AudioImportState& state);
    void _openScoreViewer(const AudioImportDone& done);
    void _startRecording();
    static Task<> _record(QPointer<AudioImportScreen> self);
    QWidget* _buildView(const AudioImportState& state);

    QVariant arguments_;
    AudioImportScreenDeps deps_;
    AudioImportNotifier& flow_;
    OmrNotifier& scores_;
    ImportScreenChoices choices_;
    ImportProgressLog log_;
    QString linkText_;
    QString key_;
    std::optional<AudioImportState> shown_;
    ViewSwitcher* switcher_ = nullptr;
    bool started_ = false;
    bool opening_ = false;
};

}  // namespace md
