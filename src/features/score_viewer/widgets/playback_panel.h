// The playback controls under the score: a tall panel in portrait, a
// one-row deck in landscape. Turns every tap into one playback or view
// command and shows only the state that comes back; it refreshes only when
// one of the fields it shows changes.
#pragma once
#include <QPointer>
#include <QWidget>
#include <optional>

#include "features/playback/playback_state.h"
#include "features/score_viewer/widgets/viewer_controls_deps.h"

class QLabel;
class QSlider;

namespace md {

class AudioModeSelector;
class DeckIconButton;
class InstrumentMenuButton;
class PlayDisc;
class TempoDial;
class TransposeStepper;

class PlaybackPanel : public QWidget {
public:
    PlaybackPanel(ViewerControlsDeps deps, bool isLandscape, bool isRollMode,
                  QWidget* parent = nullptr);
    void setFlags(bool isLandscape, bool isRollMode);
    bool isLandscape() const { return isLandscape_; }
    bool isRollMode() const { return isRollMode_; }

    // How often the shown values were refreshed, and the layout rebuilt.
    int refreshCount() const { return refreshes_; }
    int buildCount() const { return builds_; }

    DeckIconButton* button(const QString& name) const;  // "stop", "previous", "next", ...
    PlayDisc* playDisc() const { return disc_; }
    QSlider* measureSlider() const { return slider_; }
    QLabel* currentMeasureLabel() const { return currentLabel_; }
    QLabel* lastMeasureLabel() const { return lastLabel_; }
    AudioModeSelector* audioModeSelector() const { return selector_; }
    TempoDial* tempoDial() const { return dial_; }
    TransposeStepper* transposeStepper() const { return stepper_; }
    InstrumentMenuButton* instrumentButton() const { return instrument_; }

    void showTempoSheet();
    void showMoreOptionsSheet();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Shown {
        int currentMeasure = 0;
        bool isPlaying = false;
        bool isLooping = false;
        Instrument instrument = Instrument::piano;
        int bpm = 0;
        int semitoneOffset = 0;
        PlaybackAudioMode audioMode = PlaybackAudioMode::solo;
        bool hasAudio = false;
        bool hasStems = false;
        std::optional<int> originalFifths;
        std::optional<QString> originalMode;
        int totalMeasures = 0;
        bool isPianoVisible = false;
        bool operator==(const Shown&) const = default;
    };
    Shown read() const;
    void onChange();
    void build();
    void buildTall();
    void buildDeck();
    void refresh();
    DeckIconButton* makeButton(const QString& name, int icon, const QString& tooltip);

    ViewerControlsDeps deps_;
    bool isLandscape_;
    bool isRollMode_;
    std::optional<Shown> shown_;
    std::optional<Shown> builtFor_;
    int refreshes_ = 0;
    int builds_ = 0;

    QWidget* content_ = nullptr;
    PlayDisc* disc_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* currentLabel_ = nullptr;
    QLabel* lastLabel_ = nullptr;
    AudioModeSelector* selector_ = nullptr;
    TempoDial* dial_ = nullptr;
    TransposeStepper* stepper_ = nullptr;
    InstrumentMenuButton* instrument_ = nullptr;
};

// The accent disc of play and pause; glows while playing.
class PlayDisc : public QWidget {
public:
    PlayDisc(int size, int iconSize, QWidget* parent);
    void setPlaying(bool playing);
    bool isPlaying() const { return playing_; }
    std::function<void()> onTap;
    void tap() {
        if (onTap) onTap();
    }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    int disc_;
    int icon_;
    bool playing_ = false;
};

}  // namespace md
